// Faults of the file layer during a run started with "Patch!": the error in a
// message box, no verdict, "Patch!" as it was, the source unchanged, no
// descriptor leaked, and the next run in the same dialog works.
#include <QApplication>

#include "dialog_fixture.h"
#include "fault_scene.h"
#include "open_descriptors.h"

namespace {

class DialogFaultTest : public DialogTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DialogFaultTest, ShowsTheErrorAndTheNextRunWorks)
{
    const FaultCase& c = GetParam();
    FaultScene scene(c);
    Name(Q(scene.Source()), Q(scene.Destination()));
    ASSERT_TRUE(Patch()->isEnabled());
    desktop.answers.push_back(IDYES);  // for the destination that exists
    const std::size_t descriptors = OpenDescriptorCount();
    {
        InProcessFault fault(scene);
        Patch()->click();
        EXPECT_TRUE(fault.Happened()) << "the fault was never reached";
    }

    std::vector<QString> boxes;
    for (const auto& box : desktop.messageBoxes) {
        if ((box.type & MB_TYPEMASK) != MB_YESNO)
            boxes.push_back(box.text);
    }
    if (c.error.empty()) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], Q(scene.Expand(c.error)));
        EXPECT_EQ(desktop.messageBoxes.back().type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
    EXPECT_EQ(Lines(), Q(scene.ExpectedLines()));
    EXPECT_EQ(Patch()->isEnabled(), !scene.EndsWithVerdict()) << "only a verdict disables \"Patch!\"";
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a descriptor leaked";
    scene.ExpectFilesAfterwards();

    scene.Release();  // ends the holding process, whose pipe counted above
    const std::size_t descriptorsBeforeNextRun = OpenDescriptorCount();
    desktop.messageBoxes.clear();
    Destination()->setText(Q(scene.Folder() + "/again.bin"));
    ASSERT_TRUE(Patch()->isEnabled());
    Patch()->click();
    ASSERT_FALSE(Lines().isEmpty());
    EXPECT_EQ(Lines().back(), "Data successfully patched!");
    EXPECT_TRUE(desktop.messageBoxes.empty());
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBeforeNextRun);
}

INSTANTIATE_TEST_SUITE_P(Faults, DialogFaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return FaultCaseName(info.param); });

}  // namespace
