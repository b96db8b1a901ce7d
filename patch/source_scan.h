#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "file.h"

// The size of the one buffer through which a run reads its source: large
// blocks for few system calls, and fixed, whatever the size of the dump.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// A search that FindInSource runs over each block it reads.
class BlockMatcher {
public:
    virtual ~BlockMatcher() = default;

    // How many bytes one match spans.
    virtual std::size_t Extent() const = 0;
    // The leftmost match lying wholly inside `bytes`, as an index into them.
    virtual std::optional<std::size_t> FindIn(std::span<const std::uint8_t> bytes) const = 0;
};

// The leftmost offset at which `matcher` matches `source`, reading it from its
// start in blocks that fill `buffer`, which must be longer than the match
// extent. Only the last extent - 1 bytes of a block are carried before the
// next one, so that every offset is tried once, a match across a block
// boundary is found, and a match must lie wholly inside the source.
std::optional<std::uint64_t> FindInSource(CFile& source, const BlockMatcher& matcher, std::span<std::uint8_t> buffer);
