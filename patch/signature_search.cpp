/*
 * Finds the leftmost place where a signature occurs in a block of bytes. The constructor picks two
 * anchor positions once; FindIn then sweeps the possible starts in groups with vector compares,
 * and hands a group with an anchor hit, and the starts left over at the end, to FindOneByOne,
 * which settles the match. The signature is held as a span, so its bytes must outlive the
 * searcher.
 */
#include "signature_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// 16 bytes compared at once where the compiler has vector instructions.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Lanes);
constexpr std::size_t kStartsAtOnce = 4 * kLanes;

bool AnyLaneSet(const Lanes& lanes)
{
    std::array<std::uint64_t, kLanes / sizeof(std::uint64_t)> words;
    std::memcpy(words.data(), &lanes, kLanes);
    return (words[0] | words[1]) != 0;
}

}  // namespace

SignatureSearch::SignatureSearch(std::span<const std::uint8_t> signature) : m_signature(signature)
{
    // The font signatures are mostly 0x00 and 0x80, which fill much of a dump;
    // their few other bytes let far fewer starts through.
    std::array<std::size_t, 256> occurrences{};
    for (std::uint8_t byte : signature)
        ++occurrences[byte];
    std::vector<std::size_t> indices(signature.size());
    std::iota(indices.begin(), indices.end(), 0);
    // Positions with equal counts keep their order in the signature. For 80 80 00 41 the counts
    // are 2, 2, 1, 1, so the order is 2, 3, 0, 1 and the anchors are positions 2 and 3.
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::size_t a, std::size_t b) { return occurrences[signature[a]] < occurrences[signature[b]]; });
    m_first = indices[0];
    // A one-byte signature has no second position, so both anchors are then index 0.
    m_second = indices[std::min<std::size_t>(1, indices.size() - 1)];
}

std::optional<std::size_t> SignatureSearch::FindIn(std::span<const std::uint8_t> bytes) const
{
    // Without this check the unsigned subtraction below would wrap.
    if (bytes.size() < m_signature.size())
        return std::nullopt;
    const std::size_t starts = bytes.size() - m_signature.size() + 1;
    const Lanes first = Lanes{} + m_signature[m_first];
    const Lanes second = Lanes{} + m_signature[m_second];
    std::size_t from = 0;
    // With 100 bytes and a 16-byte signature there are 85 starts: one group of 64 here, and 21
    // left for the call after the loop. Staying below `starts` also keeps the loads at either
    // anchor inside `bytes`.
    for (; from + kStartsAtOnce <= starts; from += kStartsAtOnce) {
        // Where both anchors hold for any of these starts, each is looked at.
        Lanes hold{};
        for (std::size_t lane = from; lane < from + kStartsAtOnce; lane += kLanes) {
            Lanes atFirst;
            Lanes atSecond;
            std::memcpy(&atFirst, bytes.data() + lane + m_first, kLanes);
            std::memcpy(&atSecond, bytes.data() + lane + m_second, kLanes);
            hold |= Lanes((atFirst == first) & (atSecond == second));
        }
        if (!AnyLaneSet(hold))
            continue;
        // Both anchors may hold where the whole signature does not, so the sweep can go on. Groups
        // are visited in ascending order, which makes the first match the leftmost.
        if (const auto found = FindOneByOne(bytes, from, from + kStartsAtOnce))
            return found;
    }
    return FindOneByOne(bytes, from, starts);
}

std::optional<std::size_t> SignatureSearch::FindOneByOne(std::span<const std::uint8_t> bytes, std::size_t from,
                                                         std::size_t to) const
{
    for (std::size_t start = from; start < to; ++start) {
        const std::uint8_t* at = bytes.data() + start;
        if (at[m_first] == m_signature[m_first] && at[m_second] == m_signature[m_second] &&
            std::memcmp(at, m_signature.data(), m_signature.size()) == 0)
            return start;
    }
    return std::nullopt;
}
