#include "blanked_font.h"

#include <algorithm>

namespace {

// In the sizes of the bytes held, which may be narrower than a file offset.
constexpr auto kRecord = static_cast<std::size_t>(kFontRecordSize);

}  // namespace

std::size_t BlankedFontSearch::Extent() const
{
    return static_cast<std::size_t>(m_region.nominalLength + kTrailerGap + kTrailerSize);
}

// Every region of blank records holds a whole probe: the probes are fewer
// bytes apart than the region is long less one record.
std::optional<std::size_t> BlankedFontSearch::FindIn(std::span<const std::uint8_t> bytes) const
{
    if (bytes.size() < Extent())
        return std::nullopt;
    const auto replaced = static_cast<std::size_t>(m_region.ReplacedLength());
    const std::size_t step = replaced - kRecord;
    const std::size_t lastStart = bytes.size() - Extent();
    for (std::size_t probe = 0; probe <= lastStart + step && probe + kRecord <= bytes.size();
         probe += step) {
        std::optional<std::size_t> leftmost;
        for (std::size_t phase = 0; phase < kRecord; ++phase) {
            bool turn = true;
            for (std::size_t i = 0; turn && i < kRecord; ++i)
                turn = BlankAt(bytes, probe + i, phase + i);
            if (!turn)
                continue;
            const auto found = FindAround(bytes, probe, phase);
            if (found && (!leftmost || *found < *leftmost))
                leftmost = found;
        }
        if (leftmost)
            return leftmost;
    }
    return std::nullopt;
}

// The bytes that follow the blank records in `phase` are walked to the left
// of the probe and to its right, as far as a region holding the probe could
// reach; a start is whole where the records reach a whole region from it and
// the trailer follows.
std::optional<std::size_t> BlankedFontSearch::FindAround(std::span<const std::uint8_t> bytes, std::size_t probe,
                                                         std::size_t phase) const
{
    const auto replaced = static_cast<std::size_t>(m_region.ReplacedLength());
    const std::size_t lastStart = bytes.size() - Extent();
    // bytes[i] is blank when it equals the record's byte (i - probe + phase) mod 16.
    const auto indexInRecord = [&](std::size_t i) { return (i + 2 * kRecord - probe % kRecord + phase) % kRecord; };
    const auto blank = [&](std::size_t i) { return BlankAt(bytes, i, indexInRecord(i)); };
    const std::size_t lowest = probe >= replaced ? probe - replaced : 0;
    std::size_t left = probe;
    while (left > lowest && blank(left - 1))
        --left;
    const std::size_t highest = std::min(bytes.size(), probe + replaced + kRecord);
    std::size_t right = probe + kRecord;
    while (right < highest && blank(right))
        ++right;
    // The first start at or after `left` where the record begins.
    std::size_t start = left + (kRecord - indexInRecord(left)) % kRecord;
    for (; start <= probe && start <= lastStart && start + replaced <= right; start += kRecord) {
        const auto trailer =
            bytes.subspan(start + static_cast<std::size_t>(m_region.nominalLength + kTrailerGap), kTrailerSize);
        if (std::all_of(trailer.begin(), trailer.end(), [](std::uint8_t byte) { return byte == kTrailerByte; }))
            return start;
    }
    return std::nullopt;
}
