// The window on the file systems of USB sticks and SD cards: the same
// guarantees as bramblet-patch, and a file error shown in a message box.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "file_bytes.h"
#include "media_scene.h"
#include "scratch_dir.h"

namespace {

// Takes only the parameter interface, because DialogTest already brings testing::Test and
// TestWithParam would add it a second time.
class MediaDialogTest : public DialogTest, public testing::WithParamInterface<MediumKind> {
protected:
    void SetUp() override
    {
        // Comes before the possible skip, since gtest calls TearDown even after a SetUp that
        // skipped.
        DialogTest::SetUp();
        std::string whyNot;
        std::optional<MediaScene> scene = MediaScene::Prepare(GetParam(), m_dir, whyNot);
        if (!scene)
            GTEST_SKIP() << whyNot;
        m_scene.emplace(std::move(*scene));
    }

    // Has to outlive m_scene, whose mount point is inside it; members are destroyed in reverse
    // order.
    ScratchDir m_dir;
    std::optional<MediaScene> m_scene;
};

TEST_P(MediaDialogTest, AnotherSpellingOfTheSourceIsRefusedBeforeAnythingIsWritten)
{
    const std::string other = m_scene->OnMedium("cold.bin");
    desktop.answers.push_back(IDYES);
    Name(Q(m_scene->source), Q(other));
    Patch()->click();

    EXPECT_TRUE(desktop.messageBoxes.empty()) << "refused before the overwrite question";
    ASSERT_GE(Lines().size(), 2);
    EXPECT_EQ(Lines()[Lines().size() - 2],
              Q("Open destination file: " + other + ": it is the source file, which is open for reading"));
    EXPECT_EQ(Lines().back(), "Patch FAILED");
    EXPECT_TRUE(ReadBytes(m_scene->source) == m_scene->original) << "the source must never change";
    EXPECT_EQ(m_scene->Entries(), std::vector<std::string>{"COLD.BIN"});
}

TEST_P(MediaDialogTest, AFullMediumIsShownInAMessageBoxAndLeavesTheOldDestination)
{
    const std::string destination = m_scene->OnMedium("camera-patched.bin");
    WriteBytes(destination, MediaScene::kOldDestination);
    ASSERT_TRUE(m_scene->medium.FillUpTo("filler", 1 << 20));
    desktop.answers.push_back(IDYES);
    Name(Q(m_scene->source), Q(destination));
    Patch()->click();

    // Must be an ASSERT, as the next check indexes the second box.
    ASSERT_EQ(desktop.messageBoxes.size(), 2u) << "the overwrite question, then the error";
    // The same text that the command line tool prints, without its program name prefix and
    // newline.
    EXPECT_EQ(desktop.messageBoxes[1].text, Q(destination + ": write failed: " + FullMediumCause(GetParam())));
    EXPECT_EQ(Lines(), QStringList({"Destination file exists. User confirmed Overwrite",
                                    "Searching for a known pattern of 32 bytes...", "Found pattern at offset 0x493E0",
                                    "Starting to patch data from 0x493E0 to 0x4D0E8 (15624 bytes)..."}));
    // After the error the user can free some space and try again in the same window.
    EXPECT_TRUE(Patch()->isEnabled());
    EXPECT_EQ(ReadBytes(destination), MediaScene::kOldDestination) << "the old destination must stay";
    EXPECT_TRUE(ReadBytes(m_scene->source) == m_scene->original) << "the source must never change";
    EXPECT_EQ(m_scene->Entries(), (std::vector<std::string>{"COLD.BIN", "camera-patched.bin", "filler"}));
}

// The names from MediumName tell in the test report which driver a failure belongs to.
INSTANTIATE_TEST_SUITE_P(Media, MediaDialogTest, testing::ValuesIn(kAllMedia),
                         [](const auto& info) { return MediumName(info.param); });

}  // namespace
