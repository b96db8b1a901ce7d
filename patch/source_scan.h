#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "file.h"

// The size of the one buffer through which a run reads its source: large
// blocks for few system calls, and fixed, whatever the size of the dump.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// A search that ScanSource runs over each block it reads.
class BlockMatcher {
public:
    virtual ~BlockMatcher() = default;

    // How many bytes one match spans.
    virtual std::size_t Extent() const = 0;
    // The leftmost match lying wholly inside `bytes`, as an index into them.
    virtual std::optional<std::size_t> FindIn(std::span<const std::uint8_t> bytes) const = 0;
};

// What one pass over a source saw.
struct ScanFindings {
    std::vector<std::optional<std::uint64_t>> matches;  // each matcher's leftmost match, in the matchers' order
    std::uint64_t bytesRead = 0;                         // the source's length where the pass reached its end
    std::optional<std::uint8_t> onlyByte;                // every byte read was this one (none if none was read)
};

// Reads `source` once from its start, in blocks that fill `buffer`, which
// must be longer than every matcher's extent, and runs every matcher over the
// same blocks until it has matched. The pass ends at the end of the source or
// at the first match of matchers[0], the one the caller needs. The last bytes
// of a block are carried before the next one, and each matcher is given only
// the starts it has not tried yet, so that it tries every offset once, a
// match across a block boundary is found, and a match must lie wholly inside
// the source.
ScanFindings ScanSource(CFile& source, std::span<const BlockMatcher* const> matchers, std::span<std::uint8_t> buffer);
