// The two signature searches against a plain leftmost search (std::search)
// over the same 4,096-byte window and pattern: FindPattern, the reference's,
// and SignatureSearch, the engine's.
//
// Input: byte 0 picks how the pattern is made, bytes 1-2 its length, bytes 3-4
// where it is taken from, byte 5 a byte to change in it; the rest is the
// window's content, repeated to fill 4,096 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "find_pattern.h"
#include "fuzz_check.h"
#include "signature_search.h"

namespace {

enum class PatternFrom : std::uint8_t {
    Window,         // a slice of the window, maybe with one byte changed
    Input,          // the first bytes of the content, not aligned with the window
    TwoByteValues,  // window and pattern of only two byte values: long partial matches
    TooLong,        // a length beyond the window, up to SIZE_MAX: never a match, never read
};

std::uint16_t Word(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 6;
    if (size < kHeader)
        return 0;
    const auto from = static_cast<PatternFrom>(data[0] % 4);
    const std::uint16_t lengthField = Word(data + 1);
    const std::size_t slice = Word(data + 3) % kSearchWindowSize;
    const std::uint8_t change = data[5];
    const std::uint8_t* content = data + kHeader;
    const std::size_t contentSize = size - kHeader;

    // Exactly 4,096 bytes on the heap, so that AddressSanitizer sees any read past them.
    const auto window = std::make_unique<std::uint8_t[]>(kSearchWindowSize);
    for (std::size_t i = 0; i < kSearchWindowSize; ++i)
        window[i] = contentSize == 0 ? 0 : content[i % contentSize];

    if (from == PatternFrom::TooLong) {
        const std::size_t length = lengthField == 0xFFFF ? std::numeric_limits<std::size_t>::max()
                                                         : kSearchWindowSize + 1 + lengthField;
        const std::uint8_t pattern[1] = {window[0]};  // nothing beyond the first byte may be read
        FUZZ_CHECK(FindPattern(pattern, window.get(), length) == nullptr, "length %zu", length);
        return 0;
    }

    const std::size_t length = 1 + lengthField % (kSearchWindowSize + 64);
    std::vector<std::uint8_t> pattern(length);
    for (std::size_t i = 0; i < length; ++i) {
        switch (from) {
        case PatternFrom::Window:
        case PatternFrom::TwoByteValues:
            pattern[i] = window[(slice + i) % kSearchWindowSize];
            break;
        default:
            pattern[i] = contentSize == 0 ? 0 : content[(i + 1) % contentSize];
            break;
        }
    }
    if (from == PatternFrom::TwoByteValues) {
        for (std::size_t i = 0; i < kSearchWindowSize; ++i)
            window[i] = window[i] & 0x80;
        for (std::uint8_t& byte : pattern)
            byte &= 0x80;
    }
    if (change != 0)
        pattern[change % length] ^= change;
    // Exactly `length` bytes on the heap as well.
    const auto exact = std::make_unique<std::uint8_t[]>(length);
    std::copy(pattern.begin(), pattern.end(), exact.get());

    const std::uint8_t* found = FindPattern(exact.get(), window.get(), length);
    const std::uint8_t* begin = window.get();
    const std::uint8_t* end = begin + kSearchWindowSize;
    const std::uint8_t* needle = exact.get();
    const std::uint8_t* expected = length > kSearchWindowSize ? end : std::search(begin, end, needle, needle + length);
    if (expected == end) {
        FUZZ_CHECK(found == nullptr, "length %zu: found at %td, but there is no match", length, found - window.get());
    } else {
        FUZZ_CHECK(found == expected, "length %zu: found %s%td, leftmost match at %td", length,
                   found == nullptr ? "nothing " : "at ", found == nullptr ? std::ptrdiff_t{-1} : found - window.get(),
                   expected - window.get());
    }
    const std::optional<std::size_t> searched =
        SignatureSearch({exact.get(), length}).FindIn({window.get(), kSearchWindowSize});
    const std::optional<std::size_t> leftmost =
        expected == end ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(expected - begin));
    FUZZ_CHECK(searched == leftmost, "length %zu: SignatureSearch found %td, leftmost match at %td", length,
               searched ? static_cast<std::ptrdiff_t>(*searched) : -1, leftmost ? static_cast<std::ptrdiff_t>(*leftmost) : -1);
    return 0;
}
