#pragma once

#include <cstddef>
#include <cstdint>

// The search window is always scanned in full: bytes behind the data the
// caller loaded take part in the search too.
inline constexpr std::size_t kSearchWindowSize = 4096;

// Boyer-Moore-Horspool search for the leftmost occurrence of `pattern`
// (`length` bytes) that lies wholly inside the kSearchWindowSize-byte
// `window`. Returns a pointer into the window, or nullptr.
const std::uint8_t* FindPattern(const std::uint8_t* pattern, const std::uint8_t* window, std::size_t length);
