/*
 * Writes a synthetic dump chunk by chunk, working out each byte from its position. WriteDump opens
 * the file and hands it to a DumpWriter, whose Write passes one filler byte per position to
 * ByteAt; that keeps it or puts a signature, CRC-forcing, trailer or zero byte in its place.
 * ByteAt carries the running CRC from call to call, so positions must be visited once each, in
 * rising order from zero.
 */
#include "dump_builder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "file.h"

namespace {

constexpr std::size_t kChunkSize = 1 << 16;

// Filler that depends only on the seed and the position.
class FillerStream {
public:
    // The + 1 gives seed 0 a state of 1; from a state of 0 the shifts and xors in Next would yield
    // zeros for ever.
    explicit FillerStream(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}

    std::uint8_t Next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<std::uint8_t>((m_state * 0x2545F4914F6CDD1Dull) >> 56);
    }

private:
    std::uint64_t m_state;
};

class DumpWriter {
public:
    DumpWriter(const DumpLayout& layout, CFile& file);
    void Write();

private:
    std::uint8_t ByteAt(std::uint64_t position, std::uint8_t filler);

    const DumpLayout& m_layout;
    const FontRegion& m_region;
    CFile& m_file;
    CrcTable m_table{};
    std::uint32_t m_crc = kCrcPreset;
    std::uint32_t m_forced = 0;
    std::uint64_t m_regionStart;
    std::uint64_t m_replacedEnd;
    std::uint64_t m_trailerStart;
};

DumpWriter::DumpWriter(const DumpLayout& layout, CFile& file)
    : m_layout(layout), m_region(FontRegionFor(layout.mode)), m_file(file),
      m_regionStart(layout.signatureOffset),
      m_replacedEnd(layout.signatureOffset + m_region.ReplacedLength()),
      m_trailerStart(layout.signatureOffset + m_region.nominalLength + kTrailerGap)
{
    BuildCrcTable(m_table);
}

std::uint8_t DumpWriter::ByteAt(std::uint64_t position, std::uint8_t filler)
{
    if (position >= m_regionStart && position < m_replacedEnd) {
        const std::uint64_t index = position - m_regionStart;
        std::uint8_t byte = filler;
        if (index < m_region.signature.size()) {
            byte = m_region.signature[index];
        } else if (m_replacedEnd - position <= 4) {
            // With four bytes left, m_crc covers the region up to here, so the forcing bytes can
            // be worked out once and kept in m_forced. They go out lowest byte first: 4, 3, 2 and
            // 1 bytes left give shifts of 0, 8, 16 and 24.
            if (m_replacedEnd - position == 4) {
                // The complement differs from the expected value in every bit, so a bad CRC can
                // never match by chance.
                const std::uint32_t target = m_layout.validCrc ? m_region.expectedCrc : ~m_region.expectedCrc;
                m_forced = CrcForcingBytes(m_crc, target, m_table);
            }
            byte = static_cast<std::uint8_t>(m_forced >> (8 * (4 - (m_replacedEnd - position))));
        }
        m_crc = UpdateCrc(m_crc, m_table, &byte, 1);
        return byte;
    }
    if (position >= m_trailerStart && position < m_trailerStart + kTrailerSize)
        return m_layout.trailer ? kTrailerByte : 0x00;
    return m_layout.sparse ? 0x00 : filler;
}

void DumpWriter::Write()
{
    FillerStream filler(m_layout.seed);
    std::vector<std::uint8_t> chunk(kChunkSize);
    for (std::uint64_t start = 0; start < m_layout.size; start += kChunkSize) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, m_layout.size - start));
        // The filler advances even where ByteAt drops its byte, so the region's records are the
        // same with and without sparse.
        for (std::size_t i = 0; i < count; ++i)
            chunk[i] = ByteAt(start + i, filler.Next());
        const bool allZero = std::all_of(chunk.begin(), chunk.begin() + count, [](std::uint8_t b) { return b == 0; });
        // The last chunk is written even when all zero, because seeking alone does not extend the
        // file. For size 200,000 the last chunk starts at 196,608 and holds 3,392 bytes, which
        // brings the file to its full length.
        if (m_layout.sparse && allZero && start + count < m_layout.size)
            m_file.Seek(start + count);  // leave a hole
        else
            m_file.Write(chunk.data(), count);
    }
}

}  // namespace

std::uint64_t DumpLayout::CompleteSize() const
{
    return signatureOffset + FontRegionFor(mode).nominalLength + kTrailerGap + kTrailerSize;
}

std::uint32_t CrcForcingBytes(std::uint32_t from, std::uint32_t to, const CrcTable& table)
{
    // Walk the register back from `to` through four zero bytes; each step is
    // determined by the table entry whose top byte matches.
    std::uint32_t state = to;
    for (int step = 0; step < 4; ++step) {
        // A forward step shifts the register right by 8, so the new top byte comes from the table
        // entry alone. The search needs a table whose entries all differ in their top byte.
        const auto entry = std::find_if(table.begin(), table.end(), [&](std::uint32_t value) {
            return (value >> 24) == (state >> 24);
        });
        const auto index = static_cast<std::uint32_t>(entry - table.begin());
        state = ((state ^ *entry) << 8) | index;
    }
    // Fed as little-endian bytes from `from`, this takes the register to `to`.
    return from ^ state;
}

void WriteDump(const DumpLayout& layout, const std::string& path)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &error))
        throw error;
    DumpWriter(layout, file).Write();
    file.Close();
}
