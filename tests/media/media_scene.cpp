/*
 * Builds the starting point of a media test: it makes and mounts a medium, writes a generated dump
 * on it and keeps the bytes in memory for later comparison. The returned scene owns the mount,
 * which lasts as long as the scene does.
 */
#include "media_scene.h"

#include <filesystem>

#include "dump_builder.h"
#include "utf8_path.h"

std::optional<MediaScene> MediaScene::Prepare(MediumKind kind, const ScratchDir& dir, std::string& whyNot,
                                              std::uint64_t size)
{
    // FAT32 needs about 33 MiB at least; exFAT is made as small as a test allows.
    const std::uint64_t bytes = kind == MediumKind::ExfatFuse || kind == MediumKind::ExfatKernel ? 16 << 20 : 40 << 20;
    std::optional<RemovableMedium> medium = RemovableMedium::Make(kind, Utf8FromPath(dir.Path()), bytes, whyNot);
    if (!medium)
        return std::nullopt;
    DumpLayout layout;
    layout.signatureOffset = kSignatureOffset;
    layout.size = kDumpSize;
    const std::string source = medium->Folder() + "/COLD.BIN";
    WriteDump(layout, source);
    // Only ever shortens the dump; a larger size has no effect.
    if (size < kDumpSize)
        std::filesystem::resize_file(source, size);
    // Read back after the cut, so that it matches what the medium really holds.
    Bytes original = ReadBytes(source);
    return MediaScene{std::move(*medium), source, std::move(original)};
}
