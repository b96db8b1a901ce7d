#include "open_descriptors.h"

#include <filesystem>
#include <system_error>

std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // Event descriptors and the like reach no file: Qt's thread pool, which
        // its raster engine starts when it first fills a large area (a scroll
        // bar under a long line), keeps one per thread.
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("anon_inode:"))
            continue;
        ++count;
    }
    return count;
}
