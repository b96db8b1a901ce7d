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

// Runs every matcher over consecutive blocks of one stream, read through
// one buffer, which must be longer than every matcher's extent, until each
// has matched. The last bytes of a block are carried before the next one, and
// each matcher is given only the starts it has not tried yet, so that it
// tries every offset once, a match across a block boundary is found, and a
// match must lie wholly inside what was read. The caller reads each block
// into Space() and hands its count to Take, which may move the bytes.
class BlockScan {
public:
    // `from` is the stream offset of the first byte to be read.
    BlockScan(std::span<const BlockMatcher* const> matchers, std::span<std::uint8_t> buffer, std::uint64_t from = 0);

    // Where the next block is to be read: the buffer behind the carried bytes.
    std::span<std::uint8_t> Space() const { return m_buffer.subspan(m_held); }
    // Searches the `count` bytes just read into Space().
    void Take(std::size_t count);
    bool Matched(std::size_t matcher) const { return m_findings.matches[matcher].has_value(); }
    // The matches as stream offsets; bytesRead counts from `from`.
    ScanFindings Findings() const;

private:
    std::span<const BlockMatcher* const> m_matchers;
    std::span<std::uint8_t> m_buffer;
    std::size_t m_carry = 0;
    std::vector<std::uint64_t> m_untried;  // each matcher's first start not tried yet
    std::uint64_t m_heldFrom = 0;           // the stream offset of buffer[0]
    std::size_t m_held = 0;
    std::optional<std::uint8_t> m_byte;     // the one byte value seen so far
    bool m_mixed = false;
    ScanFindings m_findings;
};

// Reads `source` once from its start with a BlockScan, until its end or the
// first match of matchers[0], the one the caller needs.
ScanFindings ScanSource(CFile& source, std::span<const BlockMatcher* const> matchers, std::span<std::uint8_t> buffer);
