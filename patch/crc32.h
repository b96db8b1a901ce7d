#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Reflected CRC-32 (polynomial 0x04C11DB7) as a table-driven register. The
// register starts at kCrcPreset and gets no final complement.
using CrcTable = std::array<std::uint32_t, 256>;

inline constexpr std::uint32_t kCrcPreset = 0xFFFFFFFFu;

void BuildCrcTable(CrcTable& table);
std::uint32_t UpdateCrc(std::uint32_t crc, const CrcTable& table, const std::uint8_t* bytes, std::size_t count);
