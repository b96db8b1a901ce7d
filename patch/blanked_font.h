#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "font_region.h"
#include "source_scan.h"

// The mode's font region as a patch leaves it: the blank record repeated
// over the whole rounded region, and the trailer marker where it belongs.
class BlankedFontSearch : public BlockMatcher {
public:
    explicit BlankedFontSearch(const FontRegion& region) : m_region(region) {}

    // From the region start to the end of the trailer marker.
    std::size_t Extent() const override;
    std::optional<std::size_t> FindIn(std::span<const std::uint8_t> bytes) const override;

private:
    const FontRegion& m_region;
};
