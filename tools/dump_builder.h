#pragma once

#include <cstdint>
#include <string>

#include "crc32.h"
#include "font_region.h"

// A synthetic camera dump: random filler, the mode's font region at
// `signatureOffset` (signature, random records, 4 bytes that force the CRC
// register over the replaced records to the expected value), and the trailer
// marker. Content depends only on the position and the seed, so a smaller
// `size` is the same dump truncated.
struct DumpLayout {
    FontMode mode = FontMode::SingleFont;
    std::uint64_t size = 0;
    std::uint64_t signatureOffset = 0;
    bool trailer = true;
    bool validCrc = true;
    bool sparse = false;  // filler is zeros left as holes, for very large dumps
    std::uint64_t seed = 1;

    // The smallest size that holds the whole region and the trailer.
    std::uint64_t CompleteSize() const;
};

// Writes the dump to `path`, replacing any file there. Throws CFileException.
void WriteDump(const DumpLayout& layout, const std::string& path);

// The four bytes that take the CRC register from `from` to `to`.
std::uint32_t CrcForcingBytes(std::uint32_t from, std::uint32_t to, const CrcTable& table);
