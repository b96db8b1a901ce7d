// bramblet-patch.exe where Windows differs: names from the UTF-16 command
// line, and a destination that another process holds or that is the source by
// another spelling.
#include <filesystem>
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "dump_builder.h"
#include "file_bytes.h"
#include "program_run.h"
#include "scratch_dir.h"
#include "system_error_win32.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = BRAMBLET_PATCH_PROGRAM;
const Bytes kOldDestination = {'o', 'l', 'd', '\n'};

DumpLayout Dump()
{
    DumpLayout layout;
    layout.signatureOffset = 5000;
    layout.size = 24000;
    return layout;
}

const std::string kRefusedAfterYes =
    "Destination file exists. User confirmed Overwrite\n"
    "Searching for a known pattern of 32 bytes...\n"
    "Found pattern at offset 0x1388\n";

TEST(BrambletPatchWin32, TakesNamesOutsideTheAnsiCodePageFromTheCommandLine)
{
    ScratchDir dir;
    const std::string source = dir / "\xD0\xBA\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0-\xE6\x97\xA5\xE6\x9C\xAC.bin";  // камера-日本.bin
    WriteDump(Dump(), source);

    const ProgramOutcome outcome = RunProgram(kProgram, {source}, dir.Path().string());

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Searching for a known pattern of 32 bytes...\n"
                           "Found pattern at offset 0x1388\n"
                           "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)...\n"
                           "Data successfully patched!\n");
    EXPECT_TRUE(ReadBytes(source + ".new") == PatchedCopy(ReadBytes(source), 5000, FontMode::SingleFont));
}

TEST(BrambletPatchWin32, RefusesADestinationAnotherProcessHolds)
{
    ScratchDir dir;
    const std::string source = dir / "cam.bin";
    const std::string destination = dir / "cam.bin.new";
    WriteDump(Dump(), source);
    WriteBytes(destination, kOldDestination);
    const HANDLE held = ::CreateFileW(PathFromUtf8(destination).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const ProgramOutcome outcome = RunProgram(kProgram, {"--yes", source}, dir.Path().string());
    ::CloseHandle(held);

    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, kRefusedAfterYes + "Open destination file: " + destination + ": " +
                               SystemErrorText(ERROR_SHARING_VIOLATION) + "\nPatch FAILED\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadBytes(destination), kOldDestination);
}

TEST(BrambletPatchWin32, RefusesTheSourceSpelledOtherwiseAsDestination)
{
    ScratchDir dir;
    const std::string source = dir / "cam.bin";
    WriteDump(Dump(), source);
    const Bytes original = ReadBytes(source);
    const std::string destination = dir / "SUB\\..\\CAM.BIN";
    fs::create_directory(dir.Path() / "sub");

    const ProgramOutcome outcome = RunProgram(kProgram, {"-y", source, destination}, dir.Path().string());

    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, kRefusedAfterYes + "Open destination file: " + destination + ": " +
                               SystemErrorText(ERROR_SHARING_VIOLATION) + "\nPatch FAILED\n");
    EXPECT_EQ(ReadBytes(source), original);
}

}  // namespace
