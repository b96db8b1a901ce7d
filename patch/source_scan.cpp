#include "source_scan.h"

#include <algorithm>
#include <cstring>

BlockScan::BlockScan(std::span<const BlockMatcher* const> matchers, std::span<std::uint8_t> buffer,
                     std::uint64_t from)
    : m_matchers(matchers), m_buffer(buffer), m_untried(matchers.size(), from), m_heldFrom(from)
{
    std::size_t longest = 1;
    for (const BlockMatcher* matcher : matchers)
        longest = std::max(longest, matcher->Extent());
    m_carry = longest - 1;
    m_findings.matches.resize(matchers.size());
}

void BlockScan::Take(std::size_t count)
{
    if (count == 0)
        return;
    const std::span<const std::uint8_t> block = m_buffer.subspan(m_held, count);
    if (!m_mixed) {
        if (!m_byte)
            m_byte = block.front();
        m_mixed = std::any_of(block.begin(), block.end(), [this](std::uint8_t byte) { return byte != *m_byte; });
    }
    m_findings.bytesRead += count;
    m_held += count;
    for (std::size_t i = 0; i < m_matchers.size(); ++i) {
        if (m_findings.matches[i])
            continue;
        const auto from = static_cast<std::size_t>(m_untried[i] - m_heldFrom);
        const std::size_t extent = m_matchers[i]->Extent();
        if (const std::optional<std::size_t> found = m_matchers[i]->FindIn(m_buffer.first(m_held).subspan(from)))
            m_findings.matches[i] = m_untried[i] + *found;
        else if (m_held - from >= extent)
            m_untried[i] = m_heldFrom + m_held - extent + 1;
    }
    const std::size_t kept = std::min(m_carry, m_held);
    std::memmove(m_buffer.data(), m_buffer.data() + m_held - kept, kept);
    m_heldFrom += m_held - kept;
    m_held = kept;
}

ScanFindings BlockScan::Findings() const
{
    ScanFindings findings = m_findings;
    findings.onlyByte = m_mixed ? std::nullopt : m_byte;
    return findings;
}

ScanFindings ScanSource(CFile& source, std::span<const BlockMatcher* const> matchers, std::span<std::uint8_t> buffer)
{
    BlockScan scan(matchers, buffer);
    source.Seek(0);
    while (matchers.empty() || !scan.Matched(0)) {
        const std::span<std::uint8_t> space = scan.Space();
        const std::size_t count = source.Read(space.data(), space.size());
        if (count == 0)
            break;
        scan.Take(count);
    }
    return scan.Findings();
}
