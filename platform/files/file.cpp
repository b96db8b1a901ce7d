#include "file.h"
#include "file_descriptor_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kInUse = "the file is in use (open in this or another program)";
// The most one copy_file_range call is asked to copy, and where it best starts.
constexpr std::uint64_t kKernelCopyChunk = std::uint64_t{1} << 30;
constexpr std::uint64_t kKernelCopyAlignment = std::uint64_t{2} << 20;

// The files this process holds open. flock alone does not refuse a second
// handle of our own where the file system emulates it with per-process record
// locks (NFS) or has no locks at all: there, creating the open source again as
// the destination would empty it.
class OpenFileTable {
public:
    void Add(CFile::Identity identity)
    {
        const std::lock_guard lock(m_mutex);
        m_open.insert(identity);
    }
    void Remove(CFile::Identity identity)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_open.find(identity); found != m_open.end())
            m_open.erase(found);
    }
    bool Contains(CFile::Identity identity) const
    {
        const std::lock_guard lock(m_mutex);
        return m_open.contains(identity);
    }

private:
    mutable std::mutex m_mutex;
    std::multiset<CFile::Identity> m_open;
};

FileDescriptorCalls& Calls()
{
    static FileDescriptorCalls calls{::read, ::copy_file_range, ::close};
    return calls;
}

OpenFileTable& OpenFiles()
{
    static OpenFileTable table;
    return table;
}

CFile::Identity IdentityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Lock errors that mean "this file system has no such locks", not "in use".
bool LocksUnsupported(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

}  // namespace

FileDescriptorCalls SubstituteFileDescriptorCalls(const FileDescriptorCalls& calls)
{
    const FileDescriptorCalls before = Calls();
    Calls() = calls;
    return before;
}

CFile::~CFile()
{
    if (const int fd = Release(); fd >= 0)
        Calls().close(fd);
}

void CFile::Adopt(int fd, const std::string& name, Identity identity)
{
    OpenFiles().Add(identity);
    m_fd = fd;
    m_name = name;
    m_identity = identity;
}

void CFile::ForgetOpenFile(const Identity& identity)
{
    OpenFiles().Remove(identity);
}

void CFile::CloseDescriptor(int fd)
{
    ::close(fd);
}

bool CFile::OpenForReading(const std::string& name, CFileException* error)
{
    // Non-blocking so that a FIFO cannot hang the open; it has no effect on regular files.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Fail(-1, CFileException::FromErrno(name, errno), error);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Fail(fd, CFileException::FromErrno(name, errno), error);
    if (S_ISDIR(info.st_mode))
        return Fail(fd, CFileException::FromErrno(name, EISDIR), error);
    // A shared lock: other readers are welcome, an exclusive creation of the
    // same file (by any name, by any process) is refused while we read it.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int lockError = errno;
        if (lockError == EWOULDBLOCK)
            return Fail(fd, CFileException(name, "the file is being written by another program"), error);
        if (!LocksUnsupported(lockError))
            return Fail(fd, CFileException::FromErrno(name, lockError), error);
    }
    Adopt(fd, name, IdentityOf(info));
    return true;
}

bool CFile::CreateExclusive(const std::string& name, CFileException* error)
{
    // A new file is empty as created. Emptying it all the same would make ext4
    // write the whole copy back before close returns (auto_da_alloc).
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    const bool created = fd >= 0;
    // An existing file is opened without truncating, locked, and only then
    // emptied: a name that reaches a file someone holds open is refused untouched.
    if (!created && errno == EEXIST)
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return Fail(-1, CFileException::FromErrno(name, errno), error);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Fail(fd, CFileException::FromErrno(name, errno), error);
    if (OpenFiles().Contains(IdentityOf(info)))
        return Fail(fd, CFileException(name, std::string(kInUse)), error);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        if (lockError == EWOULDBLOCK)
            return Fail(fd, CFileException(name, std::string(kInUse)), error);
        if (!LocksUnsupported(lockError))
            return Fail(fd, CFileException::FromErrno(name, lockError, "cannot lock"), error);
    }
    if (!created && ::ftruncate(fd, 0) != 0)
        return Fail(fd, CFileException::FromErrno(name, errno, "cannot empty"), error);
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags < 0 || ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0)
        return Fail(fd, CFileException::FromErrno(name, errno), error);
    Adopt(fd, name, IdentityOf(info));
    return true;
}

std::size_t CFile::Read(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = Calls().read(m_fd, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException::FromErrno(m_name, errno, "read failed");
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(m_fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException::FromErrno(m_name, errno, "write failed");
        }
        done += static_cast<std::size_t>(put);
    }
}

std::uint64_t CFile::Seek(std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        throw CFileException::FromErrno(m_name, EOVERFLOW, "seek failed");
    const off_t reached = ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET);
    if (reached < 0)
        throw CFileException::FromErrno(m_name, errno, "seek failed");
    return static_cast<std::uint64_t>(reached);
}

std::uint64_t CFile::CopyTo(CFile& destination, std::uint64_t count, std::span<std::uint8_t> buffer)
{
    // The kernel copies fastest between offsets aligned to the page cache's
    // largest folios. Up to the next such boundary of this file's position
    // (in a patch run the destination's is the same), the bytes go through
    // the buffer.
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    const std::uint64_t head =
        at < 0 ? 0
               : std::min(count, (kKernelCopyAlignment - static_cast<std::uint64_t>(at) % kKernelCopyAlignment) %
                                     kKernelCopyAlignment);
    std::uint64_t done = CopyThroughBuffer(destination, head, buffer);
    if (done < head)
        return done;
    while (done < count) {
        const auto chunk = static_cast<std::size_t>(std::min(count - done, kKernelCopyChunk));
        const ssize_t copied = Calls().copyFileRange(m_fd, nullptr, destination.m_fd, nullptr, chunk, 0);
        if (copied > 0)
            done += static_cast<std::uint64_t>(copied);
        else if (copied == 0 || errno != EINTR)
            break;
    }
    // Where the kernel refuses (another file system, a pipe, no such call) or
    // fails, and at what it takes for the end of the file, reads and writes go
    // on from the same positions: they say which of the two files is at fault.
    return done + CopyThroughBuffer(destination, count - done, buffer);
}

void CFile::Close()
{
    const int fd = Release();
    // The descriptor is released whatever close reports, so it is never closed twice.
    if (fd >= 0 && Calls().close(fd) != 0 && errno != EINTR)
        throw CFileException::FromErrno(m_name, errno, "close failed");
}

bool CFile::GetStatus(const std::string& name, CFileStatus& status)
{
    struct stat info {};
    if (name.empty() || ::stat(name.c_str(), &info) != 0)
        return false;
    status.m_size = static_cast<std::uint64_t>(info.st_size);
    status.m_isDirectory = S_ISDIR(info.st_mode);
    return true;
}
