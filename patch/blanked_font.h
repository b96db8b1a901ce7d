#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "font_region.h"
#include "source_scan.h"

// The mode's font region as a patch leaves it: the blank record repeated
// over the whole rounded region, and the trailer marker where it belongs.
//
// A run looks for it in every dump, beside the signature, so it must cost
// little where it is not: 16 bytes are probed at steps shorter than the
// region, and only where they are a turn of the blank record are the bytes
// around them looked at one by one.
class BlankedFontSearch : public BlockMatcher {
public:
    explicit BlankedFontSearch(const FontRegion& region) : m_region(region) {}

    // From the region start to the end of the trailer marker.
    std::size_t Extent() const override;
    std::optional<std::size_t> FindIn(std::span<const std::uint8_t> bytes) const override;

private:
    // The leftmost whole region holding the probe, whose 16 bytes are the
    // blank record's from its byte `phase` on, turned round.
    std::optional<std::size_t> FindAround(std::span<const std::uint8_t> bytes, std::size_t probe,
                                          std::size_t phase) const;
    bool BlankAt(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t phase) const
    {
        return bytes[at] == m_region.blankRecord[phase % m_region.blankRecord.size()];
    }

    const FontRegion& m_region;
};
