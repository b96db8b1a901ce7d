#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "source_scan.h"

// The leftmost occurrence of a signature (at least one byte). memchr finds
// each occurrence of the signature byte whose value is rarest in the
// signature, and one memcmp compares the whole signature around it.
class SignatureSearch : public BlockMatcher {
public:
    explicit SignatureSearch(std::span<const std::uint8_t> signature);

    std::size_t Extent() const override { return m_signature.size(); }
    std::optional<std::size_t> FindIn(std::span<const std::uint8_t> bytes) const override;

private:
    std::span<const std::uint8_t> m_signature;
    std::size_t m_anchor = 0;  // the index of that rarest byte
};
