// Writes the seed corpora of the fuzz targets, made with the dump builder:
//   bramblet-fuzz-seeds FOLDER
// fills FOLDER/find_pattern and FOLDER/patch_run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "find_pattern.h"
#include "font_region.h"
#include "patch_run_input.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// WriteDump is given a path, so the dump takes a detour through the scratch file and is read back
// whole. Both modes use the same scratch file, one after the other.
Bytes Dump(const DumpLayout& layout, const fs::path& scratch)
{
    WriteDump(layout, scratch.string());
    std::ifstream in(scratch, std::ios::binary);
    // Stream buffer iterators take the bytes as they are; formatted extraction would skip those
    // that look like white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Save(const fs::path& folder, const std::string& name, const Bytes& bytes)
{
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stores the low `count` bytes of `value`, lowest first, the order in which the targets read their
// header fields: 5000 in two bytes becomes 88 13. The bytes must exist already, since nothing here
// grows the vector.
void Put(Bytes& bytes, std::size_t at, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// find_pattern: [kind][length:2][slice:2][change][window content]
Bytes PatternSeed(std::uint8_t kind, std::uint16_t length, std::uint16_t slice, const Bytes& content)
{
    Bytes seed(6, 0);
    seed[0] = kind;
    Put(seed, 1, length - 1u, 2);  // the target adds 1
    Put(seed, 3, slice, 2);
    seed.insert(seed.end(), content.begin(), content.end());
    return seed;
}

// Lays out the header that MakeSource in the patch run target reads: flags, size, signature
// offset, a generator seed of 1 and the payload's place, then the payload. The target takes the
// size modulo its limit plus one and the two offsets modulo the resulting length plus one, so
// larger values wrap around.
Bytes RunSeed(std::uint8_t flags, std::uint32_t size, std::uint32_t signatureOffset, const Bytes& payload = {},
              std::uint32_t payloadAt = 0)
{
    Bytes seed(PatchRunInput::kHeaderSize, 0);
    seed[0] = flags;
    Put(seed, 1, size, 3);
    Put(seed, 4, signatureOffset, 3);
    Put(seed, 7, 1, 2);
    Put(seed, 9, payloadAt, 3);
    seed.insert(seed.end(), payload.begin(), payload.end());
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 64;
    }
    const fs::path root = argv[1];
    const fs::path patterns = root / "find_pattern";
    const fs::path runs = root / "patch_run";
    fs::create_directories(patterns);
    fs::create_directories(runs);
    // The scratch file lies beside the two corpus folders, not in them, so that it does not end up
    // as a seed.
    const fs::path scratch = root / "dump.tmp";

    for (FontMode mode : {FontMode::SingleFont, FontMode::MultipleFonts}) {
        const FontRegion& region = FontRegionFor(mode);
        const std::string tag = mode == FontMode::SingleFont ? "single" : "multiple";
        const auto length = static_cast<std::uint16_t>(region.signature.size());
        DumpLayout layout;
        layout.mode = mode;
        layout.signatureOffset = 5000;
        layout.size = layout.CompleteSize() + 3000;
        const Bytes dump = Dump(layout, scratch);

        // A window of the dump holding the signature at 904 and at its very end.
        const Bytes window(dump.begin() + 4096, dump.begin() + 4096 + kSearchWindowSize);
        // The content is exactly as long as the target's window, so it is not repeated and slice
        // 904 is 5000 - 4096, the signature's first byte.
        Save(patterns, tag + "-signature-in-window", PatternSeed(0, length, 904, window));
        // The slice ends with the signature's last byte. With a signature of 32 bytes it would
        // start at 936 and hold the signature from 4064 to 4095, where a search that stops one
        // position early misses it.
        const Bytes tail(dump.begin() + 5000 + length - kSearchWindowSize, dump.begin() + 5000 + length);
        Save(patterns, tag + "-signature-at-window-end", PatternSeed(0, length, kSearchWindowSize - length, tail));
        const Bytes records(dump.begin() + 5000, dump.begin() + 5000 + 512);
        // Kind 2 reduces window and pattern to their top bits. The 512 bytes fill the window eight
        // times over.
        Save(patterns, tag + "-records-two-values", PatternSeed(2, 16, 0, records));
        // Kind 1 takes the pattern from content byte 1 on, so it is the signature shifted by one
        // byte and not the signature itself.
        Save(patterns, tag + "-pattern-from-input", PatternSeed(1, length, 0, records));

        const std::uint8_t base = PatchRunInput::kDumpBase | PatchRunInput::kTrailer | PatchRunInput::kValidCrc |
                                  (mode == FontMode::MultipleFonts ? PatchRunInput::kMultipleFonts : 0);
        const std::uint32_t complete = static_cast<std::uint32_t>(region.nominalLength + 20);
        Save(runs, tag + "-at-0", RunSeed(base, complete + 100, 0));
        Save(runs, tag + "-at-100", RunSeed(base, complete + 200, 100));
        // 4080 is 16 bytes short of the first 4,096, so a signature longer than that lies across
        // the boundary.
        Save(runs, tag + "-at-4080", RunSeed(base, complete + 5000, 4080));
        Save(runs, tag + "-no-trailer-bad-crc",
             RunSeed(base & ~(PatchRunInput::kTrailer | PatchRunInput::kValidCrc), complete + 5100, 5000));
        // The target expects a verdict only for a source that goes past the region end; this one
        // stops exactly there.
        Save(runs, tag + "-ends-at-region-end",
             RunSeed(base, static_cast<std::uint32_t>(5000 + region.nominalLength), 5000));
        Save(runs, tag + "-ends-inside-a-record", RunSeed(base, 5000 + 1605, 5000));
        Save(runs, tag + "-ends-at-a-record-boundary", RunSeed(base, 5000 + 1600, 5000));
        // The last four bytes of the signature are cut off, so the one placed at 6000 cannot
        // match.
        Save(runs, tag + "-signature-cut-at-end", RunSeed(base, 6000 + length - 4, 6000));
        Save(runs, tag + "-destination-exists-yes",
             RunSeed(base | PatchRunInput::kDestinationExists | PatchRunInput::kAnswerYes, complete + 5100, 5000));
        Save(runs, tag + "-destination-exists-no", RunSeed(base | PatchRunInput::kDestinationExists, 9000, 5000));
        // The payload repeated: a signature every 64 bytes, the lowest one wins.
        const Bytes pieces(dump.begin() + 5000, dump.begin() + 5064);
        Save(runs, tag + "-repeated-signatures",
             RunSeed(static_cast<std::uint8_t>(base & ~PatchRunInput::kDumpBase), complete + 300, 0, pieces, 0));
        // Random filler with a region spliced in, its CRC forced, the payload laid over the lead-in.
        const Bytes filler(dump.begin(), dump.begin() + 256);
        Save(runs, tag + "-spliced",
             RunSeed(static_cast<std::uint8_t>((base & ~PatchRunInput::kDumpBase) | PatchRunInput::kSignature),
                     complete + 3000, 2500, filler, 100));
        // Copies between files refused by the system: reads and writes instead.
        Save(runs, tag + "-copies-refused", RunSeed(base | PatchRunInput::kCopiesRefused, complete + 5100, 5000));
        // A dump patched before: blank records throughout, with the trailer, and no signature.
        const Bytes blank(region.blankRecord.begin(), region.blankRecord.end());
        // Without the signature flag, the offset of 150 decides only where the trailer goes.
        Save(runs, tag + "-already-patched",
             RunSeed(PatchRunInput::kTrailer | (mode == FontMode::MultipleFonts ? PatchRunInput::kMultipleFonts : 0),
                     complete + 300, 150, blank, 0));
    }
    fs::remove(scratch);
    return 0;
}
