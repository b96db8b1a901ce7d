#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The file systems users keep dumps on, each in an image file on a loop
// device, as a USB stick or an SD card would be.
enum class MediumKind {
    ExfatFuse,    // exfat-fuse: two spellings of a name get different inode numbers
    Fat32Fuse,    // fusefat, read-write
    ExfatKernel,  // the kernel's exfat, where it has one
    VfatKernel,   // the kernel's vfat, where it has one
};

std::string MediumName(MediumKind kind);

// A file system made, attached and mounted for one test, and unmounted and
// detached when destroyed, whatever the test did.
class RemovableMedium {
public:
    // Makes an image of `bytes` in `folder` and mounts it at `folder`/mnt.
    // Nothing when it cannot be done here; `whyNot` says why.
    static std::optional<RemovableMedium> Make(MediumKind kind, const std::string& folder, std::uint64_t bytes,
                                               std::string& whyNot);

    RemovableMedium(RemovableMedium&& other) noexcept;
    RemovableMedium& operator=(RemovableMedium&&) = delete;
    ~RemovableMedium();

    const std::string& Folder() const { return m_mountPoint; }
    // Fills the medium with a file `name` until about `leave` bytes are free.
    bool FillUpTo(const std::string& name, std::uint64_t leave) const;

private:
    RemovableMedium(std::string mountPoint, std::string loopDevice)
        : m_mountPoint(std::move(mountPoint)), m_loopDevice(std::move(loopDevice))
    {
    }
    void Unmount() noexcept;

    std::string m_mountPoint;
    std::string m_loopDevice;
};
