#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Whole dumps compared and inspected as streams, through fixed buffers:
// memory does not grow with the chip. Errors leave as CFileException.

// The first offset at which the two files differ (where the shorter ends,
// if one is a prefix of the other); nothing when they are equal.
std::optional<std::uint64_t> FirstDifference(const std::string& first, const std::string& second);

// The byte that fills the whole file, if one does (nothing for an empty file).
std::optional<std::uint8_t> UniformByte(const std::string& file);

std::uint64_t FileSize(const std::string& file);
