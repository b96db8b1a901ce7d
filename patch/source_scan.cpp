#include "source_scan.h"

#include <algorithm>
#include <cstring>

std::optional<std::uint64_t> FindInSource(CFile& source, const BlockMatcher& matcher, std::span<std::uint8_t> buffer)
{
    const std::size_t carry = matcher.Extent() - 1;
    source.Seek(0);
    std::uint64_t heldFrom = 0;  // the source offset of buffer[0]
    std::size_t held = 0;
    for (;;) {
        const std::size_t count = source.Read(buffer.data() + held, buffer.size() - held);
        if (count == 0)
            return std::nullopt;
        held += count;
        if (const std::optional<std::size_t> found = matcher.FindIn(buffer.first(held)))
            return heldFrom + *found;
        const std::size_t kept = std::min(carry, held);
        std::memmove(buffer.data(), buffer.data() + held - kept, kept);
        heldFrom += held - kept;
        held = kept;
    }
}
