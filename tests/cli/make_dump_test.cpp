// bramblet-make-dump, the real program: a sample is only ever written into a
// new file, or with --force over a file that is not read-only; whatever it
// refuses keeps its bytes.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump_builder.h"
#include "file_bytes.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = BRAMBLET_MAKE_DUMP_PROGRAM;
const Bytes kOwnersDump = {'r', 'e', 'a', 'l', ' ', 'd', 'u', 'm', 'p'};

enum class Existing { Nothing, File, ReadOnlyFile, DanglingLink, Folder };

struct MakeDumpCase {
    const char* name;
    Existing existing;
    bool force;
    int exitStatus;
    const char* error;  // after "bramblet-make-dump: <name>: "; empty when none
};

constexpr const char* kExists =
    "the name exists and stays as it is: it may be a real dump "
    "(give a new name, or --force to replace a file that is not read-only)";
constexpr const char* kReadOnly = "the file is read-only and stays as it is, also with --force";

const MakeDumpCase kCases[] = {
    {"NewName", Existing::Nothing, false, 0, ""},
    {"NewNameWithForce", Existing::Nothing, true, 0, ""},
    {"ExistingFile", Existing::File, false, 1, kExists},
    {"ExistingFileWithForce", Existing::File, true, 0, ""},
    {"ReadOnlyFile", Existing::ReadOnlyFile, false, 1, kExists},
    {"ReadOnlyFileWithForce", Existing::ReadOnlyFile, true, 1, kReadOnly},
    {"DanglingLink", Existing::DanglingLink, false, 1, kExists},
    {"Folder", Existing::Folder, false, 1, kExists},
};

class MakeDumpTest : public ::testing::TestWithParam<MakeDumpCase> {};

TEST_P(MakeDumpTest, WritesOnlyWhereNoDumpIsLost)
{
    const MakeDumpCase& c = GetParam();
    ScratchDir dir;
    const fs::path folder = dir.Path() / "dumps";
    fs::create_directory(folder);
    const std::string target = dir / "dumps/camera.bin";
    switch (c.existing) {
    case Existing::Nothing:
        break;
    case Existing::File:
    case Existing::ReadOnlyFile:
        WriteBytes(target, kOwnersDump);
        if (c.existing == Existing::ReadOnlyFile)
            fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        break;
    case Existing::DanglingLink:
        fs::create_symlink("elsewhere.bin", target);
        break;
    case Existing::Folder:
        fs::create_directory(target);
        break;
    }
    std::vector<std::string> arguments;
    if (c.force)
        arguments.push_back("--force");
    arguments.push_back(target);

    const ProgramOutcome outcome = RunProgram(kProgram, arguments, dir.Path().string());

    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.err, *c.error ? "bramblet-make-dump: " + target + ": " + c.error + "\n" : "");
    // The sample is the default one; a refusal leaves the name as it was.
    DumpLayout sample;
    sample.size = sample.CompleteSize();
    if (c.exitStatus == 0) {
        EXPECT_EQ(ReadBytes(target).size(), sample.size);
    } else if (c.existing == Existing::File || c.existing == Existing::ReadOnlyFile) {
        EXPECT_EQ(ReadBytes(target), kOwnersDump);
    } else if (c.existing == Existing::DanglingLink) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
        EXPECT_FALSE(fs::exists(folder / "elsewhere.bin")) << "the link's target was created";
    } else if (c.existing == Existing::Folder) {
        EXPECT_TRUE(fs::is_empty(target));
    }
    // Nothing else appears: no claim or partial copy is left behind.
    EXPECT_EQ(FolderEntries(folder.string()), std::vector<std::string>{"camera.bin"});
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeDumpTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
