// The block scans of a source: the signature search and the search for a
// font blanked by an earlier patch, alone and in one pass together, with
// buffers so small that matches fall across block boundaries.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blanked_font.h"
#include "file.h"
#include "file_bytes.h"
#include "scratch_dir.h"
#include "signature_search.h"

namespace {

constexpr std::optional<std::uint64_t> kNone = std::nullopt;

ScanFindings ScanAll(const std::string& path, std::span<const BlockMatcher* const> matchers, std::size_t bufferSize)
{
    CFile source;
    CFileException error;
    if (!source.Open(path, CFile::modeRead | CFile::shareDenyNone, &error))
        throw error;
    Bytes buffer(bufferSize);
    return ScanSource(source, matchers, buffer);
}

std::optional<std::uint64_t> Scan(const std::string& path, const BlockMatcher& matcher, std::size_t bufferSize)
{
    const std::array<const BlockMatcher*, 1> alone = {&matcher};
    return ScanAll(path, alone, bufferSize).matches[0];
}

const Bytes kSignature = {'S', 'I', 'G', '~', 'n', 'a', 't', 'u', 'r', 'e'};

struct SignatureCase {
    const char* name;
    std::size_t size;                 // of the source, all '.' but the signatures
    std::vector<std::uint64_t> at;    // where whole signatures are put
    std::uint64_t cutAt;              // a signature cut by the end of the source, if not 0
    std::size_t bufferSize;
    std::optional<std::uint64_t> expected;
};

class SignatureScanTest : public testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureScanTest, FindsTheLeftmostWholeSignature)
{
    const SignatureCase& c = GetParam();
    Bytes source(c.size, '.');
    for (std::uint64_t at : c.at)
        std::copy(kSignature.begin(), kSignature.end(), source.begin() + static_cast<std::ptrdiff_t>(at));
    if (c.cutAt != 0)
        std::copy(kSignature.begin(), kSignature.begin() + static_cast<std::ptrdiff_t>(c.size - c.cutAt),
                  source.begin() + static_cast<std::ptrdiff_t>(c.cutAt));
    ScratchDir dir;
    WriteBytes(dir / "source.bin", source);

    EXPECT_EQ(Scan(dir / "source.bin", SignatureSearch(kSignature), c.bufferSize), c.expected);
}

// With a buffer of 13 bytes, 9 are carried: blocks start at 0, 13, 17, 21, ...
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureScanTest,
    testing::Values(SignatureCase{"AtTheStart", 100, {0}, 0, 13, 0},
                    SignatureCase{"AcrossTheFirstBlockBoundary", 100, {5}, 0, 13, 5},
                    SignatureCase{"InALaterBlock", 100, {61}, 0, 13, 61},
                    SignatureCase{"EndingTheSource", 100, {90}, 0, 13, 90},
                    SignatureCase{"TwoTheLowerWins", 100, {70, 20}, 0, 13, 20},
                    SignatureCase{"CutByTheEndIsNoMatch", 100, {}, 93, 13, kNone},
                    SignatureCase{"SourceShorterThanTheBuffer", 40, {17}, 0, 4096, 17},
                    SignatureCase{"SourceShorterThanTheSignature", 6, {}, 0, 13, kNone},
                    SignatureCase{"EmptySource", 0, {}, 0, 13, kNone},
                    SignatureCase{"BufferOneLongerThanTheSignature", 100, {44}, 0, 11, 44}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever byte of the signature the search keys on, no occurrence is missed.
TEST(SignatureSearch, FindsSignaturesWhoseRarestByteIsAnywhere)
{
    for (const Bytes& signature : {Bytes{'x', 'a', 'a', 'a'}, Bytes{'a', 'a', 'a', 'x'}, Bytes{'a', 'x', 'a', 'a'}}) {
        Bytes bytes(64, 'a');
        std::copy(signature.begin(), signature.end(), bytes.begin() + 30);
        const SignatureSearch search(signature);
        const std::string name(signature.begin(), signature.end());
        EXPECT_EQ(search.FindIn(bytes), std::optional<std::size_t>(30)) << name;
        EXPECT_EQ(search.FindIn(std::span(bytes).first(34)), std::optional<std::size_t>(30)) << name;
        EXPECT_EQ(search.FindIn(std::span(bytes).first(33)), std::nullopt) << name;
    }
}

// Several searches in one pass: each finds its leftmost match, whatever the
// others' extents; the pass ends at the first one's match, and says whether
// every byte it read was the same.
struct PassCase {
    const char* name;
    Bytes source;
    std::size_t bufferSize;
    std::vector<std::optional<std::uint64_t>> matches;  // of "SIG~nature", "xyz", "SIG"
    std::uint64_t bytesRead;
    std::optional<std::uint8_t> onlyByte;
};

Bytes Dots(std::size_t size, std::vector<std::pair<std::uint64_t, std::string>> put = {})
{
    Bytes bytes(size, '.');
    // A text put near the end is cut there, as a source cut short would be.
    for (const auto& [at, text] : put)
        std::copy_n(text.begin(), std::min<std::size_t>(text.size(), size - at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

class OnePassTest : public testing::TestWithParam<PassCase> {};

TEST_P(OnePassTest, FindsWhatEachSearchLooksFor)
{
    const PassCase& c = GetParam();
    ScratchDir dir;
    WriteBytes(dir / "source.bin", c.source);
    const Bytes xyz = {'x', 'y', 'z'};
    const Bytes sig = {'S', 'I', 'G'};
    const SignatureSearch first(kSignature);
    const SignatureSearch second(xyz);
    const SignatureSearch third(sig);
    const std::array<const BlockMatcher*, 3> matchers = {&first, &second, &third};

    const ScanFindings found = ScanAll(dir / "source.bin", matchers, c.bufferSize);

    EXPECT_EQ(found.matches, c.matches);
    EXPECT_EQ(found.bytesRead, c.bytesRead);
    EXPECT_EQ(found.onlyByte, c.onlyByte);
}

// With a buffer of 13 bytes, 9 are carried: blocks start at 0, 13, 17, 21, ...
INSTANTIATE_TEST_SUITE_P(
    Cases, OnePassTest,
    testing::Values(
        PassCase{"ShortOnesAcrossBlockBoundaries", Dots(100, {{11, "xyz"}, {50, "SIG"}}), 13,
                 {kNone, 11, 50}, 100, std::nullopt},
        // Read up to 41, the end of the first block that holds the whole signature.
        PassCase{"TheFirstEndsThePass", Dots(100, {{30, "SIG~nature"}, {70, "xyz"}}), 13, {30, kNone, 30}, 41,
                 std::nullopt},
        PassCase{"CutByTheEndIsNoMatch", Dots(100, {{98, "xyz"}}), 13, {kNone, kNone, kNone}, 100, std::nullopt},
        PassCase{"OneByteValue", Dots(100), 13, {kNone, kNone, kNone}, 100, '.'},
        PassCase{"OneByteValueInOneBlock", Dots(100), 4096, {kNone, kNone, kNone}, 100, '.'},
        PassCase{"OneOtherByteInTheLastBlock", Dots(100, {{99, "!"}}), 13, {kNone, kNone, kNone}, 100, std::nullopt},
        PassCase{"EmptySource", Bytes{}, 13, {kNone, kNone, kNone}, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A scan that starts inside a stream, as the copy pass scans what lies behind
// the font: matches are stream offsets, found across blocks as from the start.
TEST(BlockScan, StartedInsideAStreamGivesStreamOffsets)
{
    const Bytes stream = Dots(200, {{40, "SIG~nature"}, {120, "SIG~nature"}, {157, "xyz"}});
    const SignatureSearch signature(kSignature);
    const Bytes xyzBytes = {'x', 'y', 'z'};  // the search keeps a view of it
    const SignatureSearch xyz(xyzBytes);
    const std::array<const BlockMatcher*, 2> matchers = {&signature, &xyz};
    Bytes buffer(13);
    constexpr std::uint64_t kFrom = 45;  // past the first signature's start
    BlockScan scan(matchers, buffer, kFrom);
    for (std::uint64_t at = kFrom; at < stream.size();) {
        const std::span<std::uint8_t> space = scan.Space();
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(space.size(), stream.size() - at));
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), count, space.begin());
        scan.Take(count);
        at += count;
    }
    const ScanFindings found = scan.Findings();
    EXPECT_EQ(found.matches, (std::vector<std::optional<std::uint64_t>>{120, 157}));
    EXPECT_EQ(found.bytesRead, stream.size() - kFrom);
}

// A source patched in `mode`: filler, the blank records from `at`, the
// trailer marker behind them, filler; all cut at `size`.
Bytes Patched(FontMode mode, std::uint64_t at, std::uint64_t size, bool trailer = true)
{
    const FontRegion& region = FontRegionFor(mode);
    Bytes source(size, 0x5A);
    for (std::uint64_t i = 0; i < region.ReplacedLength() && at + i < size; ++i)
        source[at + i] = region.blankRecord[i % kFontRecordSize];
    const std::uint64_t trailerAt = at + region.nominalLength + kTrailerGap;
    for (std::uint64_t i = trailerAt; i < trailerAt + kTrailerSize && i < size && trailer; ++i)
        source[i] = kTrailerByte;
    return source;
}

struct BlankedCase {
    const char* name;
    FontMode mode;
    Bytes source;
    std::optional<std::uint64_t> expected;
};

Bytes WithByte(Bytes bytes, std::uint64_t at, std::uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

constexpr FontMode kSingle = FontMode::SingleFont;
constexpr FontMode kMultiple = FontMode::MultipleFonts;

class BlankedFontTest : public testing::TestWithParam<BlankedCase> {};

TEST_P(BlankedFontTest, FindsTheBlankRegionWithItsTrailer)
{
    const BlankedCase& c = GetParam();
    ScratchDir dir;
    WriteBytes(dir / "patched.bin", c.source);
    const BlankedFontSearch search(FontRegionFor(c.mode));
    // One block, and blocks that carry almost all of the last one.
    EXPECT_EQ(Scan(dir / "patched.bin", search, 1 << 20), c.expected);
    EXPECT_EQ(Scan(dir / "patched.bin", search, search.Extent() + search.Extent() / 16 + 7), c.expected);
    // Beside the signature search, as a run looks for it.
    const SignatureSearch signature(FontRegionFor(c.mode).signature);
    const std::array<const BlockMatcher*, 2> both = {&signature, &search};
    EXPECT_EQ(ScanAll(dir / "patched.bin", both, 1 << 20).matches[1], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankedFontTest,
    testing::Values(
        BlankedCase{"Single", kSingle, Patched(kSingle, 5000, 30000), 5000},
        BlankedCase{"SingleAtTheStart", kSingle, Patched(kSingle, 0, 16000), 0},
        BlankedCase{"SingleEndingWithItsTrailer", kSingle, Patched(kSingle, 100, 100 + 15624 + 20), 100},
        BlankedCase{"SingleTrailerCutByTheEnd", kSingle, Patched(kSingle, 100, 100 + 15624 + 19), kNone},
        BlankedCase{"Multiple", kMultiple, Patched(kMultiple, 70001, 250000), 70001},
        BlankedCase{"MultipleRunOnASingleFontPatch", kMultiple, Patched(kSingle, 5000, 250000), kNone},
        BlankedCase{"NoTrailer", kSingle, Patched(kSingle, 5000, 30000, false), kNone},
        BlankedCase{"OneByteOfTheLastRecordDiffers", kSingle, WithByte(Patched(kSingle, 5000, 30000), 5000 + 15631, 1),
                    kNone},
        BlankedCase{"OneByteOfTheFirstRecordDiffers", kSingle, WithByte(Patched(kSingle, 5000, 30000), 5000, 1), kNone},
        // Two patched regions: the lower one.
        BlankedCase{"TheLowerOfTwo", kSingle, [] {
                        Bytes two = Patched(kSingle, 20000, 40000);
                        const Bytes first = Patched(kSingle, 1000, 18000);
                        std::copy(first.begin(), first.end(), two.begin());
                        return two;
                    }(),
                    1000},
        BlankedCase{"Unpatched", kSingle, Bytes(30000, 0x5A), kNone},
        // Blank records from 1000 on, two more than a region holds: inside
        // them, the trailer's place holds 0x80 bytes, so the run's first
        // start is the match.
        BlankedCase{"RunLongerThanARegionMatchesAtItsStart", kSingle, [] {
                        Bytes source = Patched(kSingle, 1000 + 32, 40000);
                        const Bytes head = Patched(kSingle, 1000, 1000 + 48, false);
                        std::copy(head.begin() + 1000, head.end(), source.begin() + 1000);
                        return source;
                    }(),
                    1000},
        BlankedCase{"BlankRecordsEverywhereNoTrailer", kMultiple, Patched(kMultiple, 0, 400000, false), kNone}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
