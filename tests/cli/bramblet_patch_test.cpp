// bramblet-patch end to end: the built program, its output streams, its exit
// status and the files it leaves.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump_builder.h"
#include "file_bytes.h"
#include "name_placeholders.h"
#include "program_run.h"
#include "scratch_dir.h"
#include "typed_terminal.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = BRAMBLET_PATCH_PROGRAM;

enum class Destination { Absent, Untouched, Patched };

struct CliCase {
    const char* name;
    std::optional<DumpLayout> dump;           // written as the source, if any
    const char* sourceName;
    const char* destinationName;              // the name the run should use
    bool destinationExists;                   // an old file is there before the run
    std::vector<std::string> arguments;       // "{src}" and "{dst}" stand for the full names
    int exitStatus;
    std::string out;                          // "{src}" and "{dst}" expanded
    bool outIsPrefix;
    std::string err;
    Destination destination;
};

const Bytes kOldDestination = {'o', 'l', 'd', '\n'};

DumpLayout Dump(FontMode mode, std::uint64_t size = 24000, bool trailer = true)
{
    DumpLayout layout;
    layout.mode = mode;
    layout.signatureOffset = 5000;
    layout.size = mode == FontMode::MultipleFonts ? size + 130000 : size;
    layout.trailer = trailer;
    return layout;
}

class BrambletPatchTest : public testing::TestWithParam<CliCase> {
protected:
    ScratchDir m_dir;
};

TEST_P(BrambletPatchTest, HonoursTheCommandLineContract)
{
    const CliCase& c = GetParam();
    const std::string source = m_dir / c.sourceName;
    const std::string destination = m_dir / c.destinationName;
    if (c.dump)
        WriteDump(*c.dump, source);
    if (c.destinationExists)
        WriteBytes(destination, kOldDestination);
    const Bytes original = c.dump ? ReadBytes(source) : Bytes{};

    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(ExpandNames(argument, source, destination));
    const ProgramOutcome outcome = RunProgram(kProgram, arguments, m_dir.Path().string());

    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    const std::string out = ExpandNames(c.out, source, destination);
    if (c.outIsPrefix) {
        EXPECT_TRUE(outcome.out.starts_with(out)) << outcome.out;
    } else {
        EXPECT_EQ(outcome.out, out);
    }
    EXPECT_EQ(outcome.err, ExpandNames(c.err, source, destination));
    if (c.dump) {
        EXPECT_EQ(ReadBytes(source), original);
    }
    switch (c.destination) {
    case Destination::Absent:
        EXPECT_FALSE(fs::exists(destination));
        break;
    case Destination::Untouched:
        EXPECT_EQ(ReadBytes(destination), kOldDestination);
        break;
    case Destination::Patched:
        EXPECT_TRUE(ReadBytes(destination) == PatchedCopy(original, c.dump->signatureOffset, c.dump->mode));
        break;
    }
}

const std::string kSingleSuccess =
    "Searching for a known pattern of 32 bytes...\n"
    "Found pattern at offset 0x1388\n"
    "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)...\n"
    "Data successfully patched!\n";
const std::string kUsageTail =
    "Usage: bramblet-patch [-m|--multiple-fonts] [-y|--yes | -n|--no] SOURCE [DESTINATION]\n"
    "Try 'bramblet-patch --help' for more information.\n";
constexpr FontMode kSingle = FontMode::SingleFont;
constexpr FontMode kMultiple = FontMode::MultipleFonts;

INSTANTIATE_TEST_SUITE_P(
    Cases, BrambletPatchTest,
    testing::Values(
        CliCase{"DefaultDestination", Dump(kSingle), "cam.bin", "cam.bin.new", false, {"{src}"}, 0, kSingleSuccess,
                false, "", Destination::Patched},
        CliCase{"BrnSourceLosesBrn", Dump(kSingle), "cam.bin.brn", "cam.bin", false, {"{src}"}, 0, kSingleSuccess,
                false, "", Destination::Patched},
        CliCase{"MultipleFonts", Dump(kMultiple), "cam.bin", "out.bin", false, {"-m", "{src}", "{dst}"}, 0,
                "Searching for a known pattern of 52 bytes...\n"
                "Found pattern at offset 0x1388\n"
                "Starting to patch data from 0x1388 to 0x23FD8 (142416 bytes)...\n"
                "Data successfully patched!\n",
                false, "", Destination::Patched},
        CliCase{"ManualCheckAdvised", Dump(kSingle, 24000, false), "cam.bin", "out.bin", false, {"{src}", "{dst}"},
                1,
                "Searching for a known pattern of 32 bytes...\n"
                "Found pattern at offset 0x1388\n"
                "WARNING --> Unexpected data found at 0x509C. Proceed with caution\n"
                "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)...\n"
                "Data has been patched, but a manual check is advised. See warning message\n",
                false, "", Destination::Patched},
        CliCase{"NoSignature", Dump(kMultiple), "cam.bin", "out.bin", false, {"{src}", "{dst}"}, 2,
                "Searching for a known pattern of 32 bytes...\nNo data found to patch!\nPatch FAILED\n", false, "",
                Destination::Absent},
        CliCase{"TruncatedWithoutVerdict", Dump(kSingle, 5000 + 1600), "cam.bin", "out.bin", false,
                {"{src}", "{dst}"}, 2,
                "Searching for a known pattern of 32 bytes...\n"
                "Found pattern at offset 0x1388\n"
                "WARNING --> Unexpected data found at 0x509C. Proceed with caution\n"
                "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)...\n"
                "WARNING --> CRC checksum of original Font Data is not as expected. Proceed with caution\n",
                false, "", Destination::Patched},
        CliCase{"NoLeavesTheDestination", Dump(kSingle), "cam.bin", "cam.bin.new", true, {"--no", "{src}"}, 2,
                "Destination file exists. Process ABORTED by user\n", false, "", Destination::Untouched},
        CliCase{"NoTerminalMeansNo", Dump(kSingle), "cam.bin", "cam.bin.new", true, {"{src}"}, 2,
                "Destination file exists. Process ABORTED by user\n", false, "", Destination::Untouched},
        CliCase{"YesOverwrites", Dump(kSingle), "cam.bin", "cam.bin.new", true, {"-y", "{src}"}, 0,
                "Destination file exists. User confirmed Overwrite\n" + kSingleSuccess, false, "",
                Destination::Patched},
        CliCase{"MissingSource", std::nullopt, "cam%s%n.bin", "out.bin", false, {"{src}", "{dst}"}, 2,
                "Open source file: {src}: {missing}\nPatch FAILED\n", false, "",
                Destination::Absent},
        CliCase{"NoArguments", std::nullopt, "cam.bin", "cam.bin.new", false, {}, 64, "", false,
                "bramblet-patch: missing SOURCE\n" + kUsageTail, Destination::Absent},
        CliCase{"YesAndNo", Dump(kSingle), "cam.bin", "cam.bin.new", false, {"--yes", "--no", "{src}"}, 64, "",
                false, "bramblet-patch: --yes and --no cannot be given together\n" + kUsageTail, Destination::Absent},
        CliCase{"UnknownOption", Dump(kSingle), "cam.bin", "cam.bin.new", false, {"--force", "{src}"}, 64, "", false,
                "bramblet-patch: unrecognized option '--force'\n" + kUsageTail, Destination::Absent},
        CliCase{"Help", std::nullopt, "cam.bin", "cam.bin.new", false, {"--help"}, 0,
                "Usage: bramblet-patch [-m|--multiple-fonts] [-y|--yes | -n|--no] SOURCE [DESTINATION]\n", true, "",
                Destination::Absent},
        CliCase{"Version", std::nullopt, "cam.bin", "cam.bin.new", false, {"--version"}, 0,
                "bramblet-patch 1.3.1\n", false, "", Destination::Absent}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    const char* typed;
    int exitStatus;
    bool overwritten;
};

class BrambletPatchTerminalTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(BrambletPatchTerminalTest, AsksOnStandardErrorAndFollowsTheAnswer)
{
    ScratchDir dir;
    DumpLayout layout = Dump(kSingle);
    const std::string source = dir / "cam.bin";
    const std::string destination = dir / "cam.bin.new";
    WriteDump(layout, source);
    WriteBytes(destination, kOldDestination);
    TypedTerminal terminal(GetParam().typed);

    const ProgramOutcome outcome = RunProgram(kProgram, {source}, dir.Path().string(), terminal.Path());

    EXPECT_EQ(outcome.err, "The Destination File '" + destination +
                               "' already exists. Do you want to overerite it? [y/N] ");
    EXPECT_EQ(outcome.exitStatus, GetParam().exitStatus);
    if (GetParam().overwritten) {
        EXPECT_EQ(outcome.out, "Destination file exists. User confirmed Overwrite\n" + kSingleSuccess);
        EXPECT_TRUE(ReadBytes(destination) == PatchedCopy(ReadBytes(source), layout.signatureOffset, kSingle));
    } else {
        EXPECT_EQ(outcome.out, "Destination file exists. Process ABORTED by user\n");
        EXPECT_EQ(ReadBytes(destination), kOldDestination);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, BrambletPatchTerminalTest,
                         testing::Values(AnswerCase{"Yes", "y\n", 0, true}, AnswerCase{"Empty", "\n", 2, false},
                                         AnswerCase{"Other", "sure\n", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
