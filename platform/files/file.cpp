#include "file.h"
#include "file_descriptor_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <vector>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "interrupt_signals.h"

namespace {

constexpr std::string_view kInUse = "the file is in use (open in this or another program)";
constexpr std::string_view kIsTheSource = "it is the source file, which is open for reading";
constexpr std::string_view kNotAFile = "the name is a device, a pipe or a socket, not a file";
constexpr std::string_view kFolderTakesNoFile = "cannot create a file in this folder";
// The most one copy_file_range call is asked to copy, and where it best starts.
constexpr std::uint64_t kKernelCopyChunk = std::uint64_t{1} << 30;
constexpr std::uint64_t kKernelCopyAlignment = std::uint64_t{2} << 20;
constexpr int kMaxLinks = 40;

CFile::Identity IdentityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Names compared as a file system that ignores case compares them: ASCII and
// the Latin-1 letters. Other letters compare as they are; the test by
// attributes catches those.
std::string FoldCase(std::string_view name)
{
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            folded += static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < name.size()) {
            auto next = static_cast<unsigned char>(name[++i]);
            // U+00C0..U+00DE, except U+00D7, fold to U+00E0..U+00FE.
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                next = static_cast<unsigned char>(next + 0x20);
            folded += static_cast<char>(c);
            folded += static_cast<char>(next);
        } else {
            folded += static_cast<char>(c);
        }
    }
    return folded;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The error of a new file that `path`'s folder refuses: it names the folder,
// the current one by its full name.
CFileException FolderError(const std::string& path, int error)
{
    const std::string folder = FolderOf(path);
    const std::string shown = folder == "." ? RealPath(folder) : folder;
    return CFileException::FromErrno(shown.empty() ? folder : shown, error, kFolderTakesNoFile);
}

// Errors of creating a file that its folder, not the name, is the cause of.
bool IsFolderError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Where a file is listed: its folder (resolved, and its identity) and its name.
struct Listing {
    std::string folder;
    CFile::Identity folderIdentity;
    std::string foldedName;
};

std::optional<Listing> ListingOf(const std::string& path)
{
    const std::string resolved = RealPath(FolderOf(path));
    struct stat info {};
    if (resolved.empty() || ::stat(resolved.c_str(), &info) != 0)
        return std::nullopt;
    return Listing{FoldCase(resolved), IdentityOf(info), FoldCase(BaseOf(path))};
}

// The files this process holds open for reading. flock alone does not refuse
// a second handle of our own where the file system emulates it with
// per-process record locks (NFS) or has no locks at all; and where a file
// system gives one file different inode numbers by the spelling of its name
// (FAT and exFAT through FUSE), the identity alone does not recognise it.
class OpenFileTable {
public:
    void Add(int fd, const std::string& name)
    {
        const std::string resolved = RealPath(name);
        std::optional<Listing> listing = ListingOf(resolved.empty() ? name : resolved);
        const std::lock_guard lock(m_mutex);
        m_open.push_back({fd, std::move(listing)});
    }
    void Remove(int fd)
    {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_open, [fd](const Entry& entry) { return entry.fd == fd; });
    }
    // True when the file `existing` (when it exists) or the name `path` may
    // be one of the open files. Wrong only the safe way: the same device with
    // the same size and times, or the same name but for case in the same
    // folder, counts as the same file.
    bool MayBeOpen(const struct stat* existing, const std::string& path) const
    {
        const std::optional<Listing> listing = ListingOf(path);
        const std::lock_guard lock(m_mutex);
        for (const Entry& entry : m_open) {
            struct stat open {};
            if (::fstat(entry.fd, &open) != 0)
                continue;
            if (existing != nullptr && existing->st_dev == open.st_dev) {
                if (existing->st_ino == open.st_ino)
                    return true;
                if (existing->st_size == open.st_size && SameTime(existing->st_mtim, open.st_mtim) &&
                    SameTime(existing->st_ctim, open.st_ctim))
                    return true;
            }
            if (listing && entry.listing && listing->foldedName == entry.listing->foldedName &&
                (listing->folderIdentity == entry.listing->folderIdentity ||
                 listing->folder == entry.listing->folder))
                return true;
        }
        return false;
    }

private:
    struct Entry {
        int fd;
        std::optional<Listing> listing;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_open;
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

// Lock errors that mean "this file system has no such locks", not "in use".
bool LocksUnsupported(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

bool IsFileOrDisk(mode_t mode)
{
    return S_ISREG(mode) || S_ISBLK(mode) || S_ISDIR(mode);
}

// The file a name finally reaches through symbolic links in its last
// component; a link to nothing reaches the name it points to. 0 or an errno.
int FollowLinks(const std::string& name, std::string& target)
{
    target = name;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode))
            return 0;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0)
            return errno;
        link.resize(static_cast<std::size_t>(length));
        if (link.empty())
            return ENOENT;
        target = link.front() == '/' || target.find('/') == std::string::npos ? link : FolderOf(target) + "/" + link;
    }
    return ELOOP;
}

// Holds back, in this thread, the signals that remove temporary copies.
class InterruptsDeferred {
public:
    InterruptsDeferred()
    {
        sigset_t interrupts;
        ::sigemptyset(&interrupts);
        for (const int signal : kInterruptSignals)
            ::sigaddset(&interrupts, signal);
        ::pthread_sigmask(SIG_BLOCK, &interrupts, &m_before);
    }
    ~InterruptsDeferred() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

private:
    sigset_t m_before{};
};

std::uint32_t UniqueNumber()
{
    static std::mutex mutex;
    static std::mt19937 numbers{std::random_device{}() ^ static_cast<std::uint32_t>(::getpid())};
    const std::lock_guard lock(mutex);
    return numbers();
}

}  // namespace

FileDescriptorCalls SubstituteFileDescriptorCalls(const FileDescriptorCalls& calls)
{
    const FileDescriptorCalls before = Calls();
    Calls() = calls;
    return before;
}

void CFile::Adopt(int fd, const std::string& name, Identity identity)
{
    if (m_partialName.empty())
        OpenFiles().Add(fd, name);
    m_fd = fd;
    m_name = name;
    m_identity = identity;
}

void CFile::ForgetOpenFile(int fd)
{
    OpenFiles().Remove(fd);
}

void CFile::CloseReleased(int fd)
{
    ::close(fd);
}

void CFile::DeletePartial() noexcept
{
    ::unlink(m_partialName.c_str());
}

void CFile::CloseHeld() noexcept
{
    if (m_held >= 0)
        ::close(static_cast<int>(m_held));
    m_held = -1;
}

bool CFile::OpenForReading(const std::string& name, CFileException* error)
{
    // A pipe, a terminal or a device such as /dev/zero would never end a run;
    // it is not even opened.
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && !IsFileOrDisk(info.st_mode))
        return Fail(-1, CFileException(name, std::string(kNotAFile)), error);
    // Non-blocking so that a FIFO put in its place meanwhile cannot hang the open.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Fail(-1, CFileException::FromErrno(name, errno), error);
    if (::fstat(fd, &info) != 0)
        return Fail(fd, CFileException::FromErrno(name, errno), error);
    if (S_ISDIR(info.st_mode))
        return Fail(fd, CFileException::FromErrno(name, EISDIR), error);
    if (!IsFileOrDisk(info.st_mode))
        return Fail(fd, CFileException(name, std::string(kNotAFile)), error);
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
    // A symbolic link stays one: the new file replaces what it points to.
    if (const int linkError = FollowLinks(name, m_targetName); linkError != 0)
        return Fail(-1, CFileException::FromErrno(name, linkError), error);
    // An existing file is opened without emptying it, to be refused untouched
    // when it is a folder, read-only, the source or held by someone, and kept
    // locked until it is replaced.
    struct stat existing {};
    int held = ::open(m_targetName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (held < 0 && errno == ENXIO && ::stat(m_targetName.c_str(), &existing) == 0 && !IsFileOrDisk(existing.st_mode))
        return Fail(-1, CFileException(name, std::string(kNotAFile)), error);
    if (held < 0 && errno != ENOENT)
        return Fail(-1, CFileException::FromErrno(name, errno), error);
    m_held = held;
    if (held >= 0) {
        if (::fstat(held, &existing) != 0)
            return Fail(-1, CFileException::FromErrno(name, errno), error);
        if (!S_ISREG(existing.st_mode))
            return Fail(-1, CFileException(name, std::string(kNotAFile)), error);
    }
    if (OpenFiles().MayBeOpen(held >= 0 ? &existing : nullptr, m_targetName))
        return Fail(-1, CFileException(name, std::string(kIsTheSource)), error);
    if (held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        if (lockError == EWOULDBLOCK)
            return Fail(-1, CFileException(name, std::string(kInUse)), error);
        if (!LocksUnsupported(lockError))
            return Fail(-1, CFileException::FromErrno(name, lockError, "cannot lock"), error);
    }
    // The copy is made beside it, under a name of its own, listed for removal
    // on an interrupt before this thread can take one.
    int fd = -1;
    int createError = 0;
    {
        const InterruptsDeferred deferred;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            m_partialName = PartialName(m_targetName, UniqueNumber());
            fd = ::open(m_partialName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        createError = errno;
        if (fd >= 0)
            ListPartial(m_partialName);
    }
    if (fd < 0) {
        m_partialName.clear();
        if (IsFolderError(createError))
            return Fail(-1, FolderError(m_targetName, createError), error);
        return Fail(-1, CFileException::FromErrno(name, createError), error);
    }
    struct stat created {};
    ::fstat(fd, &created);
    if (held >= 0) {
        // Replacing a file keeps its permissions and, where allowed, its owner.
        ::fchmod(fd, existing.st_mode & 07777);
        // Where not even the group may be kept, the copy is the runner's.
        [[maybe_unused]] const bool kept = ::fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
                                           ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
    }
    Adopt(fd, name, IdentityOf(created));
    return true;
}

bool CFile::MayCreate(const std::string& name, const CFile& source, CFileException* error)
{
    const auto refuse = [error](const CFileException& cause) {
        if (error)
            *error = cause;
        return false;
    };
    std::string target;
    if (const int linkError = FollowLinks(name, target); linkError != 0)
        return refuse(CFileException::FromErrno(name, linkError));
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return refuse(CFileException::FromErrno(name, errno));
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return refuse(CFileException::FromErrno(name, EISDIR));
        if (!S_ISREG(existing.st_mode))
            return refuse(CFileException(name, std::string(kNotAFile)));
    }
    const bool isSource = (exists && source.IsOpen() && IdentityOf(existing) == source.m_identity) ||
                          OpenFiles().MayBeOpen(exists ? &existing : nullptr, target);
    if (isSource)
        return refuse(CFileException(name, std::string(kIsTheSource)));
    // With the identity that opening would use, not the real one.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return refuse(CFileException::FromErrno(name, errno));
    if (::faccessat(AT_FDCWD, FolderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return refuse(FolderError(target, errno));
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
    if (m_partialName.empty()) {
        CloseDescriptor();
        return;
    }
    // Only a complete copy on the device gets the name.
    if (::fsync(m_fd) != 0) {
        const CFileException cause = CFileException::FromErrno(m_name, errno, "flush failed");
        Abandon();
        throw cause;
    }
    const int fd = Release();
    if (Calls().close(fd) != 0 && errno != EINTR) {
        const CFileException cause = CFileException::FromErrno(m_name, errno, "close failed");
        Abandon();
        throw cause;
    }
    if (::rename(m_partialName.c_str(), m_targetName.c_str()) != 0) {
        const CFileException cause = CFileException::FromErrno(m_name, errno, "cannot replace");
        Abandon();
        throw cause;
    }
    ForgetPartial();
    // The new name on the device too, where the file system can say so.
    if (const int folder = ::open(FolderOf(m_targetName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    Abandon();
}

void CFile::CloseDescriptor()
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
