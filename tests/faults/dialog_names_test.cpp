// Hostile file names through the dialog's two fields: "Patch!" patches exactly
// the named file into exactly the named destination, or the dialog refuses the
// name; nothing else is opened or created.
#include <QFile>

#include "dialog_fixture.h"
#include "hostile_names.h"
#include "scratch_dir.h"

namespace {

class DialogNameTest : public DialogTest, public ::testing::WithParamInterface<NameCase> {
protected:
    ScratchDir m_dir;
};

TEST_P(DialogNameTest, PatchesExactlyTheNamedFileOrRefusesTheName)
{
    const NameCase& c = GetParam();
    const std::string base = m_dir.Path().string();
    const Bytes dump = NameTestDump();
    const bool sourceCreated = c.outcome != NameOutcome::SourceTooLong || c.source.find('/') != std::string::npos;
    if (sourceCreated)
        WriteBelow(base, c.source, dump);
    for (const std::string& decoy : c.decoys)
        WriteBelow(base, decoy, Bytes{'d', 'e', 'c', 'o', 'y'});
    const std::set<std::string> before = ListBelow(base);
    const std::string destination = c.destination.empty() ? c.source + ".new" : c.destination;

    // The source set in one step, as the browse button does; the default destination follows it.
    if (!c.destination.empty())
        Destination()->setText(QString::fromUtf8(base + "/" + c.destination));
    Source()->setText(QString::fromUtf8(base + "/" + c.source));

    std::set<std::string> expectedFiles = before;
    if (c.outcome == NameOutcome::SourceTooLong) {
        // The name counts as not existing: no default destination, no run.
        EXPECT_FALSE(Patch()->isEnabled());
        EXPECT_EQ(Destination()->text().isEmpty(), c.destination.empty());
    } else {
        EXPECT_EQ(Destination()->text(), QString::fromUtf8(base + "/" + destination));
        ASSERT_TRUE(Patch()->isEnabled());
        Patch()->click();
        EXPECT_TRUE(desktop.messageBoxes.empty());
        QStringList expected;
        if (c.outcome == NameOutcome::Patched) {
            expected << "Searching for a known pattern of 32 bytes..." << "Found pattern at offset 0x1388"
                     << "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)..." << "Data successfully patched!";
            EXPECT_EQ(Lines(), expected);
            EXPECT_TRUE(ReadBelow(base, destination) ==
                        PatchedCopy(dump, kNameTestSignatureOffset, FontMode::SingleFont));
            expectedFiles.insert(destination);
        } else {
            // Refused before the search.
            expected << QString::fromUtf8("Open destination file: " + base + "/" + destination + ": File name too long")
                     << "Patch FAILED";
            EXPECT_EQ(Lines(), expected);
        }
    }
    if (sourceCreated) {
        EXPECT_TRUE(ReadBelow(base, c.source) == dump) << "the source changed";
    }
    for (const std::string& decoy : c.decoys) {
        EXPECT_EQ(ReadBelow(base, decoy), (Bytes{'d', 'e', 'c', 'o', 'y'}));
    }
    EXPECT_EQ(ListBelow(base), expectedFiles);
}

// A text field holds no name that is not UTF-8: see InvalidUtf8NameCannotBeChosen.
std::vector<NameCase> Utf8NameCases()
{
    std::vector<NameCase> cases;
    for (const NameCase& c : NameCases()) {
        if (c.utf8)
            cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, DialogNameTest, ::testing::ValuesIn(Utf8NameCases()),
                         [](const auto& info) { return NameCaseName(info.param); });

// A file chooser hands over names as text; bytes that are not UTF-8 arrive
// as U+FFFD, a name of no existing file. "Patch!" stays disabled, no
// destination is offered, and nothing is opened or created.
TEST_F(DialogNameTest, InvalidUtf8NameCannotBeChosen)
{
    const std::string base = m_dir.Path().string();
    const std::string name = "dump-\xFF\xFE.bin";
    WriteBelow(base, name, NameTestDump());
    const std::set<std::string> before = ListBelow(base);

    desktop.chosenFiles.push_back(QFile::decodeName(QByteArray::fromStdString(base + "/" + name)));
    ControlWidget<QPushButton>(dialog, IDC_BROWSE_SOURCE)->click();

    EXPECT_TRUE(Source()->text().endsWith(QStringLiteral("dump-\uFFFD\uFFFD.bin")));
    EXPECT_TRUE(Destination()->text().isEmpty());
    EXPECT_FALSE(Patch()->isEnabled());
    EXPECT_EQ(ListBelow(base), before);
}

}  // namespace
