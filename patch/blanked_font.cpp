#include "blanked_font.h"

#include <algorithm>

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
    const std::size_t step = replaced - kFontRecordSize;
    const std::size_t lastStart = bytes.size() - Extent();
    for (std::size_t probe = 0; probe <= lastStart + step && probe + kFontRecordSize <= bytes.size();
         probe += step) {
        std::optional<std::size_t> leftmost;
        for (std::size_t phase = 0; phase < kFontRecordSize; ++phase) {
            bool turn = true;
            for (std::size_t i = 0; turn && i < kFontRecordSize; ++i)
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
    const auto blank = [&](std::size_t i) { return BlankAt(bytes, i, (i + kFontRecordSize * 2 - probe % kFontRecordSize + phase)); };
    const std::size_t lowest = probe >= replaced ? probe - replaced : 0;
    std::size_t left = probe;
    while (left > lowest && blank(left - 1))
        --left;
    const std::size_t highest = std::min(bytes.size(), probe + replaced + kFontRecordSize);
    std::size_t right = probe + kFontRecordSize;
    while (right < highest && blank(right))
        ++right;
    // The first start at or after `left` where the record begins.
    std::size_t start = left + (kFontRecordSize - (left + kFontRecordSize * 2 - probe % kFontRecordSize + phase) % kFontRecordSize) % kFontRecordSize;
    for (; start <= probe && start <= lastStart && start + replaced <= right; start += kFontRecordSize) {
        const auto trailer = bytes.subspan(start + static_cast<std::size_t>(m_region.nominalLength + kTrailerGap), kTrailerSize);
        if (std::all_of(trailer.begin(), trailer.end(), [](std::uint8_t byte) { return byte == kTrailerByte; }))
            return start;
    }
    return std::nullopt;
}
