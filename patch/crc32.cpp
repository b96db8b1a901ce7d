#include "crc32.h"

void BuildCrcTable(CrcTable& table)
{
    constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ kReflectedPolynomial : value >> 1;
        table[i] = value;
    }
}

std::uint32_t UpdateCrc(std::uint32_t crc, const CrcTable& table, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFFu];
    return crc;
}
