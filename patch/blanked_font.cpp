#include "blanked_font.h"

#include <algorithm>

std::size_t BlankedFontSearch::Extent() const
{
    return static_cast<std::size_t>(m_region.nominalLength + kTrailerGap + kTrailerSize);
}

std::optional<std::size_t> BlankedFontSearch::FindIn(std::span<const std::uint8_t> bytes) const
{
    const auto replaced = static_cast<std::size_t>(m_region.ReplacedLength());
    const std::size_t extent = Extent();
    if (bytes.size() < extent)
        return std::nullopt;
    // The records from a start on are all blank when the first one is and every
    // later byte equals the byte one record before it. `repeating` counts those
    // equal bytes in a row up to i, the last byte of a region starting at i + 1 - replaced.
    std::size_t repeating = 0;
    for (std::size_t i = kFontRecordSize; i < bytes.size() - extent + replaced; ++i) {
        repeating = bytes[i] == bytes[i - kFontRecordSize] ? repeating + 1 : 0;
        if (repeating < replaced - kFontRecordSize)
            continue;
        const std::size_t start = i + 1 - replaced;
        const auto trailer = bytes.subspan(start + static_cast<std::size_t>(m_region.nominalLength + kTrailerGap), kTrailerSize);
        if (std::equal(m_region.blankRecord.begin(), m_region.blankRecord.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start)) &&
            std::all_of(trailer.begin(), trailer.end(), [](std::uint8_t byte) { return byte == kTrailerByte; }))
            return start;
    }
    return std::nullopt;
}
