#pragma once

#include <array>
#include <cstdint>
#include <span>

// The two layouts of the stamp font inside a camera dump.
enum class FontMode { SingleFont, MultipleFonts };

inline constexpr FontMode OtherMode(FontMode mode)
{
    return mode == FontMode::MultipleFonts ? FontMode::SingleFont : FontMode::MultipleFonts;
}

// How the user of a front end chooses the mode: the window's and the page's
// check box, or bramblet-patch's -m.
enum class ModeChoice { CheckBox, Option };

inline constexpr std::uint64_t kFontRecordSize = 16;
// The trailer marker: 8 bytes of 0x80, 12 bytes behind the region end.
inline constexpr std::uint64_t kTrailerGap = 12;
inline constexpr std::uint64_t kTrailerSize = 8;
inline constexpr std::uint8_t kTrailerByte = 0x80;

struct FontRegion {
    std::span<const std::uint8_t> signature;  // the first bytes of the region
    std::uint64_t nominalLength;              // records are replaced while below start + this
    std::array<std::uint8_t, kFontRecordSize> blankRecord;
    std::uint32_t expectedCrc;                // register over the replaced source bytes

    // The region rounded up to whole records: the bytes actually replaced.
    std::uint64_t ReplacedLength() const
    {
        return (nominalLength + kFontRecordSize - 1) / kFontRecordSize * kFontRecordSize;
    }
};

const FontRegion& FontRegionFor(FontMode mode);
