// bramblet-patch on a disk that fills up in the middle of a run: a tiny
// tmpfs, which only POSIX systems can mount for a test.
#include <string>

#include <gtest/gtest.h>

#include "full_disk.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

const std::string kProgram = BRAMBLET_PATCH_PROGRAM;

TEST(BrambletPatchIoError, PrintsTheErrorOnStandardErrorAndExits2)
{
    ScratchDir dir;
    std::string whyNot;
    auto scene = FullDiskScene::Prepare(dir, whyNot);
    if (!scene)
        GTEST_SKIP() << whyNot;
    const std::string& source = scene->source;
    const std::string& destination = scene->destination;

    const ProgramOutcome outcome = RunProgram(kProgram, {source, destination}, dir.Path().string());

    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out,
              "Searching for a known pattern of 32 bytes...\n"
              "Found pattern at offset 0x32000\n"
              "Starting to patch data from 0x32000 to 0x35D08 (15624 bytes)...\n");
    EXPECT_EQ(outcome.err, "bramblet-patch: " + destination + ": write failed: No space left on device\n");
}

}  // namespace
