/*
 * Pins the table-driven CRC-32 to known values and checks that the way the input is cut up does
 * not matter. The fixture builds the table afresh before each test, and every update starts from
 * kCrcPreset or from the register a previous update returned.
 */
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "crc32.h"

namespace {

std::uint32_t RegisterAfter(std::string_view text, const CrcTable& table)
{
    return UpdateCrc(kCrcPreset, table, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

class CrcTest : public testing::Test {
protected:
    void SetUp() override { BuildCrcTable(m_table); }
    CrcTable m_table{};
};

TEST_F(CrcTest, TableHoldsTheReflectedPolynomialEntries)
{
    EXPECT_EQ(m_table[0], 0x00000000u);
    EXPECT_EQ(m_table[1], 0x77073096u);
    EXPECT_EQ(m_table[2], 0xEE0E612Cu);
    EXPECT_EQ(m_table[3], 0x990951BAu);
    EXPECT_EQ(m_table[255], 0x2D02EF8Du);
}

// The usual CRC-32 is the complement of this register: for "123456789" it is 0xCBF43926, whose
// inverted bits are 0x340BC6D9. Empty input leaves the preset unchanged.
TEST_F(CrcTest, RegisterIsTheUncomplementedCrc32)
{
    EXPECT_EQ(RegisterAfter("123456789", m_table), 0x340BC6D9u);
    EXPECT_EQ(RegisterAfter("abc", m_table), 0xCADBBE3Du);
    EXPECT_EQ(RegisterAfter("", m_table), kCrcPreset);
}

TEST_F(CrcTest, SplitFeedingGivesTheSameRegister)
{
    constexpr std::string_view kText = "The quick brown fox jumps over the lazy dog, 0123456789";
    const std::uint32_t whole = RegisterAfter(kText, m_table);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(kText.data());
    // The splits at 0 and at the full size feed one empty piece, which must leave the register as
    // it is.
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{16}, kText.size() - 1, kText.size()}) {
        std::uint32_t crc = UpdateCrc(kCrcPreset, m_table, bytes, split);
        crc = UpdateCrc(crc, m_table, bytes + split, kText.size() - split);
        EXPECT_EQ(crc, whole) << "split at " << split;
    }
    std::uint32_t byteByByte = kCrcPreset;
    for (std::size_t i = 0; i < kText.size(); ++i)
        byteByByte = UpdateCrc(byteByByte, m_table, bytes + i, 1);
    EXPECT_EQ(byteByByte, whole);
}

}  // namespace
