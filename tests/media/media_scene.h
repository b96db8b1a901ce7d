#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "removable_medium.h"
#include "scratch_dir.h"

// A dump on a removable medium, named as a camera names it, and what a run
// must leave of it.
struct MediaScene {
    static constexpr std::uint64_t kSignatureOffset = 300000;
    static constexpr std::uint64_t kDumpSize = 4 << 20;
    // Where the user already has a file of the destination's name.
    static inline const Bytes kOldDestination = {'o', 'l', 'd', '\n'};

    RemovableMedium medium;
    std::string source;  // COLD.BIN on the medium
    Bytes original;

    // The dump written as COLD.BIN, `size` bytes of it. Nothing when the
    // medium cannot be made here; `whyNot` says why.
    static std::optional<MediaScene> Prepare(MediumKind kind, const ScratchDir& dir, std::string& whyNot,
                                             std::uint64_t size = kDumpSize);

    std::string OnMedium(const std::string& name) const { return medium.Folder() + "/" + name; }
    std::vector<std::string> Entries() const { return FolderEntries(medium.Folder()); }
};

// How the medium's driver reports a write to a full medium: fusefat says
// EPERM.
inline std::string FullMediumCause(MediumKind kind)
{
    return kind == MediumKind::Fat32Fuse ? "Operation not permitted" : "No space left on device";
}

// Every kind of medium, for the tables of cases.
inline const MediumKind kAllMedia[] = {MediumKind::ExfatFuse, MediumKind::Fat32Fuse, MediumKind::ExfatKernel,
                                       MediumKind::VfatKernel};
