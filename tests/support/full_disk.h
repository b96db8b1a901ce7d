#pragma once

#include <optional>
#include <string>

#include "scratch_dir.h"
#include "small_tmpfs.h"

// A run that fills its disk: a 256 KiB single-font dump with the font at
// 200 KiB, and a destination on a 64 KiB tmpfs, so that the lead-in alone
// runs out of space.
struct FullDiskScene {
    SmallTmpfs disk;
    std::string source;
    std::string destination;

    // Nothing when no tmpfs can be mounted here; `whyNot` says why.
    static std::optional<FullDiskScene> Prepare(const ScratchDir& dir, std::string& whyNot);
};
