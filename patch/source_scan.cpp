/*
 * Runs several searches over a source in a single pass through one buffer. Each round reads new
 * bytes behind those carried over, shows them to the single-byte watch and to the matchers still
 * without a match, then moves the tail to the front for the next round. Source offsets and buffer
 * indices are tied together by heldFrom.
 */
#include "source_scan.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether every byte seen so far is one and the same.
class SingleByteWatch {
public:
    void See(std::span<const std::uint8_t> bytes)
    {
        if (bytes.empty() || m_mixed)
            return;
        if (!m_byte)
            m_byte = bytes.front();
        m_mixed = std::any_of(bytes.begin(), bytes.end(), [this](std::uint8_t byte) { return byte != *m_byte; });
    }
    std::optional<std::uint8_t> OnlyByte() const { return m_mixed ? std::nullopt : m_byte; }

private:
    std::optional<std::uint8_t> m_byte;
    bool m_mixed = false;
};

}  // namespace

ScanFindings ScanSource(CFile& source, std::span<const BlockMatcher* const> matchers, std::span<std::uint8_t> buffer)
{
    std::size_t longest = 1;
    for (const BlockMatcher* matcher : matchers)
        longest = std::max(longest, matcher->Extent());
    // A match cut off by the block end has at most this many bytes in the block. The buffer must
    // be larger, or the read below would get no room and its 0 would pass for the end of the
    // source.
    const std::size_t carry = longest - 1;

    ScanFindings findings;
    findings.matches.resize(matchers.size());
    std::vector<std::uint64_t> untried(matchers.size(), 0);  // each matcher's first start not tried yet
    SingleByteWatch watch;
    source.Seek(0);
    std::uint64_t heldFrom = 0;  // the source offset of buffer[0]
    std::size_t held = 0;
    for (;;) {
        const std::size_t count = source.Read(buffer.data() + held, buffer.size() - held);
        if (count == 0)
            break;
        // Only the new bytes are shown and counted; the carried ones were seen in an earlier
        // round.
        watch.See(buffer.subspan(held, count));
        findings.bytesRead += count;
        held += count;
        for (std::size_t i = 0; i < matchers.size(); ++i) {
            if (findings.matches[i])
                continue;
            // Not negative: the carry fits the longest extent, so an untried start is still in the
            // buffer.
            const auto from = static_cast<std::size_t>(untried[i] - heldFrom);
            const std::size_t extent = matchers[i]->Extent();
            if (const std::optional<std::size_t> found = matchers[i]->FindIn(buffer.first(held).subspan(from)))
                findings.matches[i] = untried[i] + *found;
            else if (held - from >= extent)
                untried[i] = heldFrom + held - extent + 1;
        }
        if (!findings.matches.empty() && findings.matches.front())
            break;
        // With 8 bytes held from offset 0 and a longest extent of 4, bytes 5 to 7 are kept and
        // heldFrom becomes 5. A matcher of extent 4 goes on at offset 5, one of extent 2 at offset
        // 7, index 2 of the buffer.
        const std::size_t kept = std::min(carry, held);
        std::memmove(buffer.data(), buffer.data() + held - kept, kept);
        heldFrom += held - kept;
        held = kept;
    }
    findings.onlyByte = watch.OnlyByte();
    return findings;
}
