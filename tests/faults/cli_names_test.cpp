// Hostile file names through bramblet-patch: the run patches exactly the named
// file into exactly the named destination, or says clearly why not; nothing
// else is opened or created.
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "hostile_names.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

const std::string kProgram = BRAMBLET_PATCH_PROGRAM;
const std::string kSearching = "Searching for a known pattern of 32 bytes...\n";
const std::string kFound = "Found pattern at offset 0x1388\n";
const std::string kStarting = "Starting to patch data from 0x1388 to 0x5090 (15624 bytes)...\n";

// Runs bramblet-patch inside `folder`, so that relative names mean what they say.
ProgramOutcome RunIn(const std::string& folder, const std::vector<std::string>& arguments,
                     const std::string& logs)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const ProgramOutcome outcome = RunProgram(kProgram, arguments, logs);
    std::filesystem::current_path(before);
    return outcome;
}

class CliNameTest : public testing::TestWithParam<NameCase> {
protected:
    ScratchDir m_dir;
    ScratchDir m_logs;
};

TEST_P(CliNameTest, PatchesExactlyTheNamedFileOrSaysWhyNot)
{
    const NameCase& c = GetParam();
    const std::string base = m_dir.Path().string();
    const Bytes dump = NameTestDump();
    if (c.outcome != NameOutcome::SourceTooLong || c.source.find('/') != std::string::npos)
        WriteBelow(base, c.source, dump);
    for (const std::string& decoy : c.decoys)
        WriteBelow(base, decoy, Bytes{'d', 'e', 'c', 'o', 'y'});
    const std::set<std::string> before = ListBelow(base);
    const std::string destination = c.destination.empty() ? c.source + ".new" : c.destination;

    std::vector<std::string> arguments = {"--", base + "/" + c.source};
    if (!c.destination.empty())
        arguments.push_back(base + "/" + c.destination);
    const ProgramOutcome outcome = RunIn(base, arguments, m_logs.Path().string());

    std::set<std::string> expectedFiles = before;
    switch (c.outcome) {
    case NameOutcome::Patched:
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(outcome.out, kSearching + kFound + kStarting + "Data successfully patched!\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(ReadBelow(base, destination) == PatchedCopy(dump, kNameTestSignatureOffset, FontMode::SingleFont));
        expectedFiles.insert(destination);
        break;
    case NameOutcome::DestinationTooLong:
        EXPECT_EQ(outcome.exitStatus, 2);
        // Refused before the search.
        EXPECT_EQ(outcome.out, "Open destination file: " + base + "/" + destination + ": File name too long\nPatch FAILED\n");
        break;
    case NameOutcome::SourceTooLong:
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_TRUE(outcome.out.starts_with("Open source file: " + base)) << outcome.out;
        EXPECT_TRUE(outcome.out.ends_with(": File name too long\nPatch FAILED\n")) << outcome.out;
        EXPECT_LE(outcome.out.size(), std::string("Open source file: \nPatch FAILED\n").size() + 1023u)
            << "the description is shortened";
        break;
    }
    if (c.outcome != NameOutcome::SourceTooLong || c.source.find('/') != std::string::npos) {
        EXPECT_TRUE(ReadBelow(base, c.source) == dump) << "the source changed";
    }
    for (const std::string& decoy : c.decoys) {
        EXPECT_EQ(ReadBelow(base, decoy), (Bytes{'d', 'e', 'c', 'o', 'y'})) << decoy;
    }
    EXPECT_EQ(ListBelow(base), expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(Names, CliNameTest, testing::ValuesIn(NameCases()),
                         [](const auto& info) { return NameCaseName(info.param); });

// A name with a leading dash is a file only after "--"; before it, it is
// refused as an option and nothing is opened.
struct DashCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string errStart;
    std::vector<std::string> created;
};

class CliDashTest : public testing::TestWithParam<DashCase> {};

TEST_P(CliDashTest, TakesTheNameAsAFileOnlyAfterTheEndOfOptions)
{
    const DashCase& c = GetParam();
    ScratchDir dir;
    ScratchDir logs;
    const std::string base = dir.Path().string();
    const Bytes dump = NameTestDump();
    for (const char* name : {"-cam.bin", "cam.bin", "-my", "my"})
        WriteBelow(base, name, dump);
    std::set<std::string> expectedFiles = ListBelow(base);
    expectedFiles.insert(c.created.begin(), c.created.end());

    const ProgramOutcome outcome = RunIn(base, c.arguments, logs.Path().string());

    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_TRUE(outcome.err.starts_with(c.errStart)) << outcome.err;
    EXPECT_EQ(ListBelow(base), expectedFiles);
    for (const char* name : {"-cam.bin", "cam.bin", "-my", "my"}) {
        EXPECT_TRUE(ReadBelow(base, name) == dump) << name;
    }
    for (const std::string& created : c.created) {
        EXPECT_TRUE(ReadBelow(base, created) == PatchedCopy(dump, kNameTestSignatureOffset, FontMode::SingleFont));
    }
}

const std::string kSuccess = kSearching + kFound + kStarting + "Data successfully patched!\n";

INSTANTIATE_TEST_SUITE_P(
    Dashes, CliDashTest,
    testing::Values(DashCase{"AfterEndOfOptions", {"--", "-cam.bin"}, 0, kSuccess, "", {"-cam.bin.new"}},
                    DashCase{"DestinationAfterEndOfOptions", {"--", "cam.bin", "-out.bin"}, 0, kSuccess, "",
                             {"-out.bin"}},
                    DashCase{"DotSlash", {"./-cam.bin"}, 0, kSuccess, "", {"-cam.bin.new"}},
                    DashCase{"WithoutEndOfOptions", {"-cam.bin"}, 64, "",
                             "bramblet-patch: unrecognized option '-c'\n", {}},
                    DashCase{"LooksLikeOptions", {"-my"}, 64, "", "bramblet-patch: missing SOURCE\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A name with a line break, printed in a status line, must not add a line of its own.
TEST(CliNameLines, ANameCannotForgeAStatusLine)
{
    ScratchDir dir;
    ScratchDir logs;
    const std::string base = dir.Path().string();
    const std::string forged = "cam\nData successfully patched!\n.bin";

    const ProgramOutcome missing = RunIn(base, {"--", forged}, logs.Path().string());
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.out, "Open source file: cam?Data successfully patched!?.bin: No such file or directory\n"
                           "Patch FAILED\n");

    // The same name, existing, patches as any other.
    WriteBelow(base, forged, NameTestDump());
    const ProgramOutcome patched = RunIn(base, {"--", forged}, logs.Path().string());
    EXPECT_EQ(patched.exitStatus, 0);
    EXPECT_TRUE(ReadBelow(base, forged + ".new") ==
                PatchedCopy(NameTestDump(), kNameTestSignatureOffset, FontMode::SingleFont));
}

}  // namespace
