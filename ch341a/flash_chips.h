#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// How a chip takes new data.
enum class ProgramMethod {
    Page,     // page program (0x02), up to 256 bytes in a page
    SstAai,   // auto address increment word program (0xAD), for chips without page program
};

// What the driver needs to know of a 25-series chip, from its data sheet.
struct FlashChip {
    std::uint32_t jedecId;   // manufacturer, memory type, capacity
    const char* vendor;
    const char* name;
    std::uint32_t size;      // bytes
    ProgramMethod program = ProgramMethod::Page;
    bool statusNeedsEwsr = false;  // enable the status write with 0x50 instead of write enable
};

// The 4 KiB sector erase (0x20) that every chip in the table has.
constexpr std::uint32_t kSectorSize = 4096;
constexpr std::uint32_t kPageSize = 256;

// The chips these cameras carry, by JEDEC id.
std::span<const FlashChip> KnownChips();
std::optional<FlashChip> FindChip(std::span<const FlashChip> chips, std::uint32_t jedecId);

// "EF 40 15"
std::string JedecIdText(std::uint32_t jedecId);
