/*
 * Copies a file to a new name so that it is either complete and flushed or not there at all, and
 * manages a temporary folder that goes away with its object. A copy creates the target
 * exclusively, fills and flushes it, then flushes its folder. A failure after the creation removes
 * the target and passes the exception on.
 */
#include "kept_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

#include "file.h"

namespace {

constexpr std::size_t kBlockSize = 1 << 16;

void WriteAll(int fd, const std::string& name, const std::uint8_t* data, std::size_t count)
{
    while (count > 0) {
        // One write may take only part of the data, so the loop continues from where it stopped. A
        // signal just repeats the call, and a result of 0 is reported as a full device so that the
        // loop cannot spin.
        const ssize_t written = ::write(fd, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw CFileException::FromErrno(name, written < 0 ? errno : ENOSPC, "write");
        data += written;
        count -= static_cast<std::size_t>(written);
    }
}

// A new name in a folder lasts only once the folder is on the device too.
void FlushFolderOf(const std::string& name)
{
    const std::string folder = std::filesystem::path(name).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw CFileException::FromErrno(folder, errno, "open folder");
    const int result = ::fsync(fd);
    // Saved at once, because close may change errno.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the file itself is flushed.
    if (result != 0 && error != EINVAL && error != ENOTSUP)
        throw CFileException::FromErrno(folder, error, "flush folder");
}

// Fills and flushes the new file `fd`; closes it on every path.
void Fill(int fd, const std::string& source, const std::string& target)
{
    try {
        CFile input;
        CFileException error;
        if (!input.Open(source, CFile::modeRead | CFile::shareDenyNone, &error))
            throw error;
        std::vector<std::uint8_t> block(kBlockSize);
        for (std::size_t count; (count = input.Read(block.data(), block.size())) > 0;)
            WriteAll(fd, target, block.data(), count);
        if (::fsync(fd) != 0)
            throw CFileException::FromErrno(target, errno, "flush");
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Outside the try block, so that a failing close is not followed by a second close of the same
    // descriptor.
    if (::close(fd) != 0)
        throw CFileException::FromErrno(target, errno, "close");
}

}  // namespace

bool CopyToNewFile(const std::string& source, const std::string& target, unsigned permissions)
{
    // O_EXCL makes the check and the creation one step, so no file that appears in between can be
    // overwritten.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
    if (fd < 0 && errno == EEXIST)
        return false;
    if (fd < 0)
        throw CFileException::FromErrno(target, errno, "create");
    try {
        Fill(fd, source, target);
        // Inside the try block, so a target whose folder could not be flushed is removed as well.
        FlushFolderOf(target);
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
    return true;
}

WorkFolder::WorkFolder(const std::string& parent)
{
    std::string pattern = (std::filesystem::path(parent) / ".bramblet-chip-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
    // The folder is open to its owner only.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw CFileException::FromErrno(parent, errno, "make a temporary folder");
    m_path = pattern;
}

WorkFolder::~WorkFolder()
{
    // With an error_code a failed removal is ignored, which matters in a destructor that may run
    // while an exception is passing.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
