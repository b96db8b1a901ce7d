#include "full_disk.h"

#include "dump_builder.h"

std::optional<FullDiskScene> FullDiskScene::Prepare(const ScratchDir& dir, std::string& whyNot)
{
    std::optional<SmallTmpfs> disk = SmallTmpfs::Mount(dir / "full", 64 * 1024, whyNot);
    if (!disk)
        return std::nullopt;
    DumpLayout layout;
    layout.signatureOffset = 200 * 1024;
    layout.size = 256 * 1024;
    const std::string source = dir / "cam.bin";
    WriteDump(layout, source);
    std::string destination = disk->Folder() + "/cam.bin.new";
    return FullDiskScene{std::move(*disk), source, std::move(destination)};
}
