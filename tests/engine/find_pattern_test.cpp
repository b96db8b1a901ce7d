/*
 * Tests FindPattern, which looks for a pattern in a window of fixed size and returns a pointer to
 * the leftmost match or null. A table of hand-built windows covers the edges, and a randomised
 * test compares the results with std::search. Both go through Search, which turns the pointer into
 * an index so that failures print a position.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "find_pattern.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::ptrdiff_t kNoMatch = -1;

struct Placement {
    std::size_t at;
    Bytes bytes;
};

struct SearchCase {
    const char* name;
    std::uint8_t fill;                   // every window byte not placed
    std::vector<Placement> placements;  // written over the fill, in order
    Bytes pattern;
    std::ptrdiff_t expected;            // window index, or kNoMatch
};

// FindPattern is told the pattern's length but not the window's, so the window passed in must hold
// kSearchWindowSize bytes.
std::ptrdiff_t Search(const Bytes& pattern, const Bytes& window)
{
    const std::uint8_t* found = FindPattern(pattern.data(), window.data(), pattern.size());
    return found == nullptr ? kNoMatch : found - window.data();
}

const Bytes kAbcd = {'A', 'B', 'C', 'D'};

class FindPatternTest : public testing::TestWithParam<SearchCase> {};

TEST_P(FindPatternTest, FindsTheLeftmostWholeMatch)
{
    const SearchCase& c = GetParam();
    Bytes window(kSearchWindowSize, c.fill);
    for (const Placement& placement : c.placements)
        std::copy(placement.bytes.begin(), placement.bytes.end(), window.begin() + placement.at);
    EXPECT_EQ(Search(c.pattern, window), c.expected);
}

// Since 7 is odd, i * 7 runs through all 256 byte values before repeating; adding i / 256 shifts
// each further block, so byte 256 is 1 where byte 0 is 0.
Bytes Counting(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

const Bytes kFullWindow = Counting(kSearchWindowSize);
Bytes FullWindowWithLastByte(std::uint8_t last)
{
    Bytes bytes = kFullWindow;
    bytes.back() = last;
    return bytes;
}

// The later match is placed first in LeftmostOfTwo, so the order of writing cannot decide the
// result. In PatternRunningPastTheEnd only 'A', 'B', 'C' fit, and the missing 'D' must not be
// sought beyond the window. LastByteRepeatedInsidePattern has matches at 1000 and 1003, of which
// the first counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPatternTest,
    testing::Values(
        SearchCase{"LeftmostOfTwo", 0, {{3000, kAbcd}, {100, kAbcd}}, kAbcd, 100},
        SearchCase{"MatchEndingAtLastByte", 0, {{kSearchWindowSize - 4, kAbcd}}, kAbcd, kSearchWindowSize - 4},
        SearchCase{"PatternRunningPastTheEnd", 0, {{kSearchWindowSize - 3, {'A', 'B', 'C'}}}, kAbcd, kNoMatch},
        SearchCase{"WholeWindowPattern", 0, {{0, kFullWindow}}, kFullWindow, 0},
        SearchCase{"WholeWindowPatternLastByteDiffers", 0, {{0, FullWindowWithLastByte(0xFF)}}, kFullWindow,
                   kNoMatch},
        SearchCase{"PatternLongerThanWindow", 0, {}, Bytes(kSearchWindowSize + 1, 0), kNoMatch},
        SearchCase{"SingleBytePattern", 0, {{7, {0x55}}, {9, {0x55}}}, {0x55}, 7},
        SearchCase{"SingleBytePatternAtLastByte", 0, {{kSearchWindowSize - 1, {0x55}}}, {0x55},
                   kSearchWindowSize - 1},
        SearchCase{"AllEqualPatternInWindowOfThatByte", 0x80, {}, Bytes(16, 0x80), 0},
        SearchCase{"ZeroWindowMatchesZeros", 0, {}, Bytes(8, 0), 0},
        SearchCase{"ZeroWindowMissesMixedPattern", 0, {}, {0x00, 0x80, 0x00}, kNoMatch},
        SearchCase{"LastByteRepeatedInsidePattern", 0, {{1000, {'x', 'y', 'x', 'x', 'y', 'x'}}},
                   {'x', 'y', 'x'}, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindPatternNullInputs, ReturnNull)
{
    const Bytes window(kSearchWindowSize, 0);
    const Bytes pattern(4, 0);
    EXPECT_EQ(FindPattern(nullptr, window.data(), pattern.size()), nullptr);
    EXPECT_EQ(FindPattern(pattern.data(), nullptr, pattern.size()), nullptr);
}

// Small alphabets make natural, overlapping and partial matches common, which
// is where a wrong shift would skip a match.
TEST(FindPatternAgreesWithPlainSearch, OnRandomWindows)
{
    // The fixed seed gives the same random numbers on each run, so a round reported as failing can
    // be repeated.
    std::mt19937 random(20240601);
    for (int round = 0; round < 400; ++round) {
        // Alphabets of 2, 3 and 4 symbols take turns, while the pattern length below cycles from 1
        // to 24: round 25 has 3 symbols and a pattern of 2 bytes.
        const auto alphabet = static_cast<std::uint8_t>(2 + round % 3);
        std::uniform_int_distribution<int> symbol(0, alphabet - 1);
        Bytes window(kSearchWindowSize);
        for (auto& byte : window)
            byte = static_cast<std::uint8_t>(symbol(random));
        Bytes pattern(1 + round % 24);
        for (auto& byte : pattern)
            byte = static_cast<std::uint8_t>(symbol(random));

        // std::search also returns the first occurrence, or the end of the window if there is
        // none, which is mapped to kNoMatch to compare with Search.
        const auto plain = std::search(window.begin(), window.end(), pattern.begin(), pattern.end());
        const std::ptrdiff_t expected = plain == window.end() ? kNoMatch : plain - window.begin();
        ASSERT_EQ(Search(pattern, window), expected) << "round " << round;
    }
}

}  // namespace
