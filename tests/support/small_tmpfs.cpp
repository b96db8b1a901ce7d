#include "small_tmpfs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>

std::optional<SmallTmpfs> SmallTmpfs::Mount(const std::string& folder, std::size_t bytes, std::string& whyNot)
{
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0) {
        whyNot = std::string("cannot mount a small tmpfs to fill up (needs root / CAP_SYS_ADMIN): ") +
                 std::strerror(errno);
        return std::nullopt;
    }
    return SmallTmpfs(folder);
}

SmallTmpfs::SmallTmpfs(SmallTmpfs&& other) noexcept : m_folder(std::move(other.m_folder))
{
    other.m_folder.clear();
}

SmallTmpfs::~SmallTmpfs()
{
    // Detached, so that the mount goes even if something still holds a file on it.
    if (!m_folder.empty())
        ::umount2(m_folder.c_str(), MNT_DETACH);
}
