// bramblet-patch on a disk that fills up in the middle of a run: a tiny
// tmpfs, which only POSIX systems can mount for a test; and destinations that
// are refused before the question, on a terminal that would answer Yes.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "dump_builder.h"
#include "file_bytes.h"
#include "full_disk.h"
#include "program_run.h"
#include "scratch_dir.h"
#include "typed_terminal.h"

namespace {

const std::string kProgram = BRAMBLET_PATCH_PROGRAM;

TEST(BrambletPatchIoError, PrintsTheErrorOnStandardErrorAndExits2)
{
    ScratchDir dir;
    std::string whyNot;
    // A null result skips the test, with the reason taken from whyNot, so nothing below runs
    // without the small disk.
    auto scene = FullDiskScene::Prepare(dir, whyNot);
    if (!scene)
        GTEST_SKIP() << whyNot;
    const std::string& source = scene->source;
    const std::string& destination = scene->destination;

    const ProgramOutcome outcome = RunProgram(kProgram, {source, destination}, dir.Path().string());

    // The progress lines are complete because the failure comes at the write, after the search:
    // 0x32000 is 204800, and 204800 + 15624 = 220424, which is 0x35D08.
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out,
              "Searching for a known pattern of 32 bytes...\n"
              "Found pattern at offset 0x32000\n"
              "Starting to patch data from 0x32000 to 0x35D08 (15624 bytes)...\n");
    EXPECT_EQ(outcome.err, "bramblet-patch: " + destination + ": write failed: No space left on device\n");
    EXPECT_TRUE(FolderEntries(scene->disk.Folder()).empty()) << "no partial copy may be left on the full disk";
}

TEST(BrambletPatchIoError, KeepsAnExistingDestinationWhenTheDiskFills)
{
    ScratchDir dir;
    std::string whyNot;
    auto scene = FullDiskScene::Prepare(dir, whyNot);
    if (!scene)
        GTEST_SKIP() << whyNot;
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(scene->destination, old);

    // -y answers the overwrite question in advance, so the run goes on to the write that fails.
    const ProgramOutcome outcome = RunProgram(kProgram, {"-y", scene->source, scene->destination}, dir.Path().string());

    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.err, "bramblet-patch: " + scene->destination + ": write failed: No space left on device\n");
    EXPECT_EQ(ReadBytes(scene->destination), old);
    // The old file must be the sole entry: a leftover temporary copy would show up here beside it.
    EXPECT_EQ(FolderEntries(scene->disk.Folder()), std::vector<std::string>{"cam.bin.new"});
}

// The status lines are the report: when they cannot be written, the exit
// status says so, for a run that patched and for the help alike.
TEST(BrambletPatchStandardOutput, AFailedWriteIsReportedOnStandardErrorWithStatus74)
{
    ScratchDir dir;
    const std::string source = dir / "cam.bin";
    DumpLayout layout;
    layout.signatureOffset = 5000;
    layout.size = 1 << 16;
    WriteDump(layout, source);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{source}, std::vector<std::string>{"--help"}}) {
        std::vector<std::string> shell = {"-c", "exec \"$@\" >/dev/full", "sh", kProgram};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        const ProgramOutcome outcome = RunProgram("/bin/sh", shell, dir.Path().string());
        EXPECT_EQ(outcome.exitStatus, 74) << arguments.front();
        EXPECT_TRUE(outcome.err.starts_with("bramblet-patch: standard output: write failed")) << outcome.err;
    }
}

// Destinations that no answer could make right: refused before the question
// and before the search, with what is at fault.
struct RefusalCase {
    const char* name;
    std::function<void(const std::string& source, const std::string& destination)> arrange;
    std::string cause;  // after "Open destination file: {dst}: "
};

class BrambletPatchRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(BrambletPatchRefusalTest, RefusesBeforeAskingAndSearching)
{
    ScratchDir dir;
    const std::string source = dir / "cam.bin";
    const std::string destination = dir / "d";
    DumpLayout layout;
    layout.signatureOffset = 5000;
    layout.size = 1 << 16;
    WriteDump(layout, source);
    const Bytes original = ReadBytes(source);
    GetParam().arrange(source, destination);
    TypedTerminal terminal("y\n");

    const ProgramOutcome outcome = RunProgram(kProgram, {source, destination}, dir.Path().string(), terminal.Path());

    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "Open destination file: " + destination + ": " + GetParam().cause + "\nPatch FAILED\n");
    EXPECT_EQ(outcome.err, "") << "no question is asked";
    EXPECT_TRUE(ReadBytes(source) == original);
}

namespace fs = std::filesystem;

INSTANTIATE_TEST_SUITE_P(
    Cases, BrambletPatchRefusalTest,
    testing::Values(
        RefusalCase{"Folder", [](const std::string&, const std::string& d) { fs::create_directory(d); },
                    "Is a directory"},
        RefusalCase{"Fifo", [](const std::string&, const std::string& d) { ASSERT_EQ(::mkfifo(d.c_str(), 0644), 0); },
                    "the name is a device, a pipe or a socket, not a file"},
        RefusalCase{"HardLinkOfTheSource", [](const std::string& s, const std::string& d) { fs::create_hard_link(s, d); },
                    "it is the source file, which is open for reading"},
        RefusalCase{"SymlinkToTheSource", [](const std::string& s, const std::string& d) { fs::create_symlink(s, d); },
                    "it is the source file, which is open for reading"},
        RefusalCase{"SymlinkToAFolder",
                    [](const std::string& s, const std::string& d) {
                        fs::create_directory(s + ".folder");
                        fs::create_symlink(s + ".folder", d);
                    },
                    "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The source named again, by another spelling: refused before the question.
TEST(BrambletPatchRefusal, TheSourceByAnotherSpellingIsRefusedBeforeTheQuestion)
{
    ScratchDir dir;
    fs::create_directory(dir.Path() / "sub");
    const std::string source = dir / "cam.bin";
    DumpLayout layout;
    layout.signatureOffset = 5000;
    layout.size = 1 << 16;
    WriteDump(layout, source);
    TypedTerminal terminal("y\n");
    for (const std::string& destination : {source, dir / "sub/../cam.bin", dir / "./cam.bin"}) {
        const ProgramOutcome outcome =
            RunProgram(kProgram, {source, destination}, dir.Path().string(), terminal.Path());
        EXPECT_EQ(outcome.exitStatus, 2) << destination;
        EXPECT_EQ(outcome.out,
                  "Open destination file: " + destination + ": it is the source file, which is open for reading\n"
                  "Patch FAILED\n");
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
