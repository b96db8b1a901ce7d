/*
 * Checks the destination name derived from a source name when none is given.
 */
#include <gtest/gtest.h>

#include "default_destination.h"

namespace {

struct NameCase {
    const char* source;
    const char* destination;
};

class DefaultDestinationTest : public testing::TestWithParam<NameCase> {};

TEST_P(DefaultDestinationTest, DerivesTheName)
{
    EXPECT_EQ(DefaultDestinationName(GetParam().source), GetParam().destination);
}

// Only an ending of exactly ".bin.brn", in lower case, loses its ".brn". Everything else gets
// ".new" appended, including "cam.brn", which lacks the ".bin", and a name where the ending is
// followed by ".old".
INSTANTIATE_TEST_SUITE_P(Names, DefaultDestinationTest,
                         testing::Values(NameCase{"cam.bin.brn", "cam.bin"},
                                         NameCase{"/dumps/cam.bin.brn", "/dumps/cam.bin"},
                                         NameCase{".bin.brn", ".bin"},
                                         NameCase{"cam.bin", "cam.bin.new"},
                                         NameCase{"cam.brn", "cam.brn.new"},
                                         NameCase{"cam.BIN.BRN", "cam.BIN.BRN.new"},
                                         NameCase{"cam.bin.brn.old", "cam.bin.brn.old.new"}));

}  // namespace
