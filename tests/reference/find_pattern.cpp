/*
 * Compares the pattern from its last byte backwards and, on a mismatch, shifts it by a table built
 * from the pattern.
 */
#include "find_pattern.h"

#include <array>

const std::uint8_t* FindPattern(const std::uint8_t* pattern, const std::uint8_t* window, std::size_t length)
{
    if (window == nullptr || pattern == nullptr || length == 0 || length > kSearchWindowSize)
        return nullptr;

    std::array<std::size_t, 256> skip;
    skip.fill(length);
    // Leaves out the last byte, whose shift would be 0 and stall the loop.
    for (std::size_t j = 0; j + 1 < length; ++j)
        skip[pattern[j]] = length - 1 - j;

    const std::uint8_t last = pattern[length - 1];
    std::size_t pos = 0;
    std::size_t remaining = kSearchWindowSize;
    do {
        const std::uint8_t under = window[pos + length - 1];
        if (under == last) {
            std::size_t k = length - 1;
            while (k > 0 && window[pos + k - 1] == pattern[k - 1])
                --k;
            if (k == 0)
                return window + pos;
        }
        pos += skip[under];
        // Cannot wrap: no shift exceeds length, and remaining is at least length here.
        remaining -= skip[under];
    } while (remaining >= length);
    return nullptr;
}
