#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "source_scan.h"

// The leftmost occurrence of a signature (at least one byte). Two anchor
// bytes of the signature, those whose values are rarest in it, are compared
// for 64 starts at a time; only where both hold is the whole signature
// compared.
class SignatureSearch : public BlockMatcher {
public:
    explicit SignatureSearch(std::span<const std::uint8_t> signature);

    std::size_t Extent() const override { return m_signature.size(); }
    std::optional<std::size_t> FindIn(std::span<const std::uint8_t> bytes) const override;

private:
    std::optional<std::size_t> FindOneByOne(std::span<const std::uint8_t> bytes, std::size_t from,
                                            std::size_t to) const;

    std::span<const std::uint8_t> m_signature;
    std::size_t m_first = 0;   // the indices of the two anchors
    std::size_t m_second = 0;
};
