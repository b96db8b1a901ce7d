#include "signature_search.h"

#include <algorithm>
#include <array>
#include <cstring>

SignatureSearch::SignatureSearch(std::span<const std::uint8_t> signature) : m_signature(signature)
{
    std::array<std::size_t, 256> occurrences{};
    for (std::uint8_t byte : signature)
        ++occurrences[byte];
    // The font signatures are mostly 0x00 and 0x80, which fill much of a dump;
    // their few other bytes make far fewer candidates.
    m_anchor = static_cast<std::size_t>(
        std::min_element(signature.begin(), signature.end(),
                         [&](std::uint8_t a, std::uint8_t b) { return occurrences[a] < occurrences[b]; }) -
        signature.begin());
}

std::optional<std::size_t> SignatureSearch::FindIn(std::span<const std::uint8_t> bytes) const
{
    const std::size_t length = m_signature.size();
    if (bytes.size() < length)
        return std::nullopt;
    const std::uint8_t* const begin = bytes.data();
    // A match at p has its anchor byte at p + m_anchor, for p from 0 to size - length.
    const std::uint8_t* const end = begin + (bytes.size() - length) + m_anchor + 1;
    for (const std::uint8_t* at = begin + m_anchor; at < end; ++at) {
        at = static_cast<const std::uint8_t*>(std::memchr(at, m_signature[m_anchor], static_cast<std::size_t>(end - at)));
        if (at == nullptr)
            return std::nullopt;
        const auto start = static_cast<std::size_t>(at - begin) - m_anchor;
        if (std::memcmp(begin + start, m_signature.data(), length) == 0)
            return start;
    }
    return std::nullopt;
}
