// Patch runs around the two file names: existing destinations, a destination
// that reaches the source, folders, missing files and names with % in them.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump_builder.h"
#include "file_bytes.h"
#include "name_placeholders.h"
#include "patch_run.h"
#include "recording_host.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

enum class Arrange {
    ExistingDestination,
    DestinationIsSource,
    DestinationHardLink,
    DestinationSymlink,
    DestinationFolder,
    SourceFolder,
    SourceMissing,
};

enum class Afterwards { Absent, Unchanged, Patched, IsTheSource, Folder };

struct FileCase {
    const char* name;
    Arrange arrange;
    const char* sourceName;
    const char* destinationName;
    bool answerYes;
    std::vector<std::string> lines;  // "{src}" and "{dst}" stand for the full names
    int result;
    Afterwards destinationAfterwards;
};

constexpr std::uint64_t kSignatureOffset = 5000;
const Bytes kOldDestination = {'o', 'l', 'd', '\n'};

class PatchRunFilesTest : public testing::TestWithParam<FileCase> {
protected:
    void Prepare(const FileCase& c, const std::string& source, const std::string& destination)
    {
        if (c.arrange == Arrange::SourceFolder) {
            fs::create_directory(source);
            return;
        }
        if (c.arrange == Arrange::SourceMissing)
            return;
        DumpLayout layout;
        layout.signatureOffset = kSignatureOffset;
        layout.size = 24000;
        WriteDump(layout, source);
        switch (c.arrange) {
        case Arrange::ExistingDestination:
            WriteBytes(destination, kOldDestination);
            break;
        case Arrange::DestinationHardLink:
            fs::create_hard_link(source, destination);
            break;
        case Arrange::DestinationSymlink:
            fs::create_symlink(source, destination);
            break;
        case Arrange::DestinationFolder:
            fs::create_directory(destination);
            break;
        default:
            break;
        }
    }

    ScratchDir m_dir;
};

TEST_P(PatchRunFilesTest, ListsTheOutcomeAndLeavesTheSourceAlone)
{
    const FileCase& c = GetParam();
    const std::string source = m_dir / c.sourceName;
    const std::string destination = m_dir / c.destinationName;
    Prepare(c, source, destination);
    const bool sourceIsFile = fs::is_regular_file(source);
    const Bytes original = sourceIsFile ? ReadBytes(source) : Bytes{};
    const bool destinationExisted = fs::exists(fs::symlink_status(destination));

    RecordingHost host(FontMode::SingleFont, source, destination, c.answerYes);
    const int result = RunPatch(host);

    EXPECT_EQ(host.Lines(), ExpandNames(c.lines, source, destination));
    EXPECT_EQ(result, c.result);
    ExpectHostCallOrder(host);
    if (destinationExisted) {
        EXPECT_EQ(host.Questions(), std::vector<std::string>{"The Destination File '" + destination +
                                                             "' already exists. Do you want to overerite it?"});
    } else {
        EXPECT_TRUE(host.Questions().empty());
    }
    if (sourceIsFile) {
        EXPECT_EQ(ReadBytes(source), original) << "the source must never change";
    }

    switch (c.destinationAfterwards) {
    case Afterwards::Absent:
        EXPECT_FALSE(fs::exists(destination));
        break;
    case Afterwards::Unchanged:
        EXPECT_EQ(ReadBytes(destination), kOldDestination);
        break;
    case Afterwards::Patched:
        EXPECT_TRUE(ReadBytes(destination) == PatchedCopy(original, kSignatureOffset, FontMode::SingleFont));
        break;
    case Afterwards::IsTheSource:
        EXPECT_TRUE(fs::equivalent(source, destination));
        break;
    case Afterwards::Folder:
        EXPECT_TRUE(fs::is_directory(destination));
        break;
    }
}

const std::vector<std::string> kRefusedAtCreation = {
    "Destination file exists. User confirmed Overwrite",
    "Searching for a known pattern of 32 bytes...",
    "Found pattern at offset 0x1388",
    "Open destination file: {dst}: the file is in use (open in this or another program)",
    "Patch FAILED",
};

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchRunFilesTest,
    testing::Values(
        FileCase{"OverwriteDeclined", Arrange::ExistingDestination, "cam.bin", "cam.bin.new", false,
                 {"Destination file exists. Process ABORTED by user"}, kRunStopped, Afterwards::Unchanged},
        FileCase{"OverwriteAccepted", Arrange::ExistingDestination, "cam.bin", "cam.bin.new", true,
                 {"Destination file exists. User confirmed Overwrite", "Searching for a known pattern of 32 bytes...",
                  "Found pattern at offset 0x1388",
                  "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)...", "Data successfully patched!"},
                 kRunCompleted, Afterwards::Patched},
        FileCase{"DestinationIsTheSource", Arrange::DestinationIsSource, "cam.bin", "cam.bin", true,
                 kRefusedAtCreation, kRunDestinationFailed, Afterwards::IsTheSource},
        FileCase{"DestinationIsAHardLinkOfTheSource", Arrange::DestinationHardLink, "cam.bin", "link.bin", true,
                 kRefusedAtCreation, kRunDestinationFailed, Afterwards::IsTheSource},
        FileCase{"DestinationIsASymlinkToTheSource", Arrange::DestinationSymlink, "cam.bin", "symlink.bin", true,
                 kRefusedAtCreation, kRunDestinationFailed, Afterwards::IsTheSource},
        FileCase{"DestinationIsAFolder", Arrange::DestinationFolder, "cam.bin", "out", true,
                 {"Destination file exists. User confirmed Overwrite", "Searching for a known pattern of 32 bytes...",
                  "Found pattern at offset 0x1388", "Open destination file: {dst}: Is a directory", "Patch FAILED"},
                 kRunDestinationFailed, Afterwards::Folder},
        FileCase{"SourceIsAFolder", Arrange::SourceFolder, "dumps", "out.bin", true,
                 {"Open source file: {src}: Is a directory", "Patch FAILED"}, kRunStopped, Afterwards::Absent},
        FileCase{"SourceIsMissing", Arrange::SourceMissing, "no%s%n%x.bin", "out.bin", true,
                 {"Open source file: {src}: No such file or directory", "Patch FAILED"}, kRunStopped,
                 Afterwards::Absent},
        FileCase{"NamesWithPercentSigns", Arrange::ExistingDestination, "cam%s%n.bin", "out%n%s%d.bin", false,
                 {"Destination file exists. Process ABORTED by user"}, kRunStopped, Afterwards::Unchanged}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
