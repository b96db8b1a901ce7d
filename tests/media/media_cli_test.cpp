// bramblet-patch on the file systems of USB sticks and SD cards, each made
// and mounted by the test: the source never changes, nothing half-done is
// left under any name, and an existing destination survives a failed run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "media_scene.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

// 0x493E0 is 300000, the scene's kSignatureOffset, and 0x4D0E8 is 315624, which is 300000 + 15624.
// The texts are fixed, so moving the signature in MediaScene means changing them too.
const std::string kFound = "Found pattern at offset 0x493E0";
const std::string kSearching = "Searching for a known pattern of 32 bytes...";
const std::string kStarting = "Starting to patch data from 0x493E0 to 0x4D0E8 (15624 bytes)...";

// A line is stored only when its newline arrives, so text after the last newline is dropped:
// "a\nb" gives just "a". Blank lines are kept.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// gtest builds a new fixture for each test and kind of medium, so no test meets files that another
// one left behind.
class MediaCliTest : public testing::TestWithParam<MediumKind> {
protected:
    void SetUp() override
    {
        std::string whyNot;
        std::optional<MediaScene> scene = MediaScene::Prepare(GetParam(), m_dir, whyNot);
        // The skip returns from SetUp and keeps gtest from running the body, which is why the
        // tests use m_scene without checking it.
        if (!scene)
            GTEST_SKIP() << whyNot;
        // The move leaves the local scene's medium with empty names, so its destructor unmounts
        // nothing when SetUp ends.
        m_scene.emplace(std::move(*scene));
    }

    ProgramOutcome Patch(const std::vector<std::string>& arguments)
    {
        return RunProgram(BRAMBLET_PATCH_PROGRAM, arguments, Utf8FromPath(m_dir.Path()));
    }

    // Declared before m_scene and so destroyed after it: the mount point lies in this folder and
    // has to be unmounted first.
    ScratchDir m_dir;
    std::optional<MediaScene> m_scene;
};

TEST_P(MediaCliTest, AnotherSpellingOfTheSourceIsRefusedBeforeAnythingIsWritten)
{
    // FAT and exFAT ignore case when they look up a name, so this path reaches COLD.BIN although
    // the two strings differ.
    const std::string other = m_scene->OnMedium("cold.bin");
    const ProgramOutcome run = Patch({"-y", m_scene->source, other});
    EXPECT_EQ(run.exitStatus, 2);
    const std::vector<std::string> lines = LinesOf(run.out);
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[lines.size() - 2],
              "Open destination file: " + other + ": it is the source file, which is open for reading");
    EXPECT_EQ(lines.back(), "Patch FAILED");
    EXPECT_TRUE(ReadBytes(m_scene->source) == m_scene->original) << "the source must never change";
    // A single entry shows that no working file was left beside the source either.
    EXPECT_EQ(m_scene->Entries(), std::vector<std::string>{"COLD.BIN"});
}

TEST_P(MediaCliTest, ReplacesAnExistingDestinationOnlyWithAWholePatchedDump)
{
    const std::string destination = m_scene->OnMedium("cold-patched.bin");
    WriteBytes(destination, MediaScene::kOldDestination);
    const ProgramOutcome run = Patch({"-y", m_scene->source, destination});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(LinesOf(run.out), (std::vector<std::string>{"Destination file exists. User confirmed Overwrite",
                                                           kSearching, kFound, kStarting,
                                                           "Data successfully patched!"}));
    // The expected bytes are computed from the copy read before the run, and the whole file is
    // compared, so none of the four old bytes may survive.
    EXPECT_TRUE(ReadBytes(destination) ==
                PatchedCopy(m_scene->original, MediaScene::kSignatureOffset, FontMode::SingleFont));
    EXPECT_TRUE(ReadBytes(m_scene->source) == m_scene->original) << "the source must never change";
    EXPECT_EQ(m_scene->Entries(), (std::vector<std::string>{"COLD.BIN", "cold-patched.bin"}));
}

TEST_P(MediaCliTest, AFullMediumLeavesNoPartialFileAndTheOldDestination)
{
    const std::string destination = m_scene->OnMedium("cold-patched.bin");
    WriteBytes(destination, MediaScene::kOldDestination);
    // With 1 MiB left, the patched copy of a 4 MiB dump cannot fit, so the run fails while writing
    // and not before. Without a full medium the checks below would mean nothing, hence the ASSERT.
    ASSERT_TRUE(m_scene->medium.FillUpTo("filler", 1 << 20));
    const ProgramOutcome run = Patch({"-y", m_scene->source, destination});
    EXPECT_EQ(run.exitStatus, 2);
    // The output stops at the starting line: a failed write is reported on the error stream, with
    // no "Patch FAILED" here.
    EXPECT_EQ(LinesOf(run.out), (std::vector<std::string>{"Destination file exists. User confirmed Overwrite",
                                                           kSearching, kFound, kStarting}));
    EXPECT_EQ(run.err, "bramblet-patch: " + destination + ": write failed: " + FullMediumCause(GetParam()) + "\n");
    EXPECT_EQ(ReadBytes(destination), MediaScene::kOldDestination) << "the old destination must stay";
    EXPECT_TRUE(ReadBytes(m_scene->source) == m_scene->original) << "the source must never change";
    EXPECT_EQ(m_scene->Entries(), (std::vector<std::string>{"COLD.BIN", "cold-patched.bin", "filler"}));
}

TEST_P(MediaCliTest, ASourceEndingInsideTheFontFailsAndLeavesTheOldDestination)
{
    const std::string cut = m_scene->OnMedium("CUT.BIN");
    // The cut falls between 300000 and 315624: the 32-byte pattern is still whole and can be
    // found, but only 10000 of the 15624 bytes to patch are there.
    WriteBytes(cut, Bytes(m_scene->original.begin(), m_scene->original.begin() + 310000));
    const std::string destination = m_scene->OnMedium("cut.bin.new");
    WriteBytes(destination, MediaScene::kOldDestination);
    const ProgramOutcome run = Patch({"-y", cut, destination});
    EXPECT_EQ(run.exitStatus, 2);
    const std::vector<std::string> lines = LinesOf(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Patch FAILED");
    EXPECT_EQ(ReadBytes(destination), MediaScene::kOldDestination);
    EXPECT_EQ(m_scene->Entries(), (std::vector<std::string>{"COLD.BIN", "CUT.BIN", "cut.bin.new"}));
}

// Runs each test once per medium. The name becomes the suffix of the test's name, so it must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Media, MediaCliTest, testing::ValuesIn(kAllMedia),
                         [](const auto& info) { return MediumName(info.param); });

}  // namespace
