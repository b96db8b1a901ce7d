#pragma once

#include <cstdint>

// The header of a patch-run fuzz input; the bytes after it are the payload.
//
//  byte 0      flags (below)
//  bytes 1-3   the source's size, modulo the mode's limit
//  bytes 4-6   the signature's offset, modulo size + 1
//  bytes 7-8   the dump builder's seed
//  bytes 9-11  where the payload goes, modulo size + 1
struct PatchRunInput {
    enum Flags : std::uint8_t {
        kMultipleFonts = 1 << 0,
        kDumpBase = 1 << 1,          // the source starts as a generated dump (else: the payload repeated)
        kTrailer = 1 << 2,           // the dump has its trailer / a trailer is spliced in
        kValidCrc = 1 << 3,          // the dump's CRC holds / the spliced region gets a forced CRC
        kSignature = 1 << 4,         // a signature is spliced in (cut at the end of the source)
        kDestinationExists = 1 << 5,
        kAnswerYes = 1 << 6,
        kCopiesRefused = 1 << 7,     // the kernel refuses copies between files: reads and writes do all
    };
    static constexpr std::size_t kHeaderSize = 12;
    // The largest source per mode: a whole region and then some.
    static constexpr std::uint32_t kSingleLimit = 40 * 1024;
    static constexpr std::uint32_t kMultipleLimit = 160 * 1024;
};
