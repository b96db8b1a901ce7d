#pragma once

#include <cstdint>
#include <string>

// The hints of a length no whole chip has, as the tests expect them: written
// out here rather than taken from the engine's texts.
inline std::string ExpectedShortDumpHint(std::uint64_t size)
{
    return "the dump is only " + std::to_string(size) +
           " bytes long, less than the smallest flash chip (64 KiB): it may be a partial read";
}

inline std::string ExpectedOddLengthHint(std::uint64_t size)
{
    return "the dump is " + std::to_string(size) +
           " bytes long, not a power of two like a whole flash chip: it may be a partial read";
}
