// The file layer on Win32. A destination that is the source by any spelling
// of its name or by a hard link is refused before a run asks or searches, by
// the file's identity (MayCreate); and Windows' own share modes keep the
// source safe when the copy is made: it is opened for reading with
// FILE_SHARE_READ | FILE_SHARE_WRITE, and the destination is created with
// share mode 0, which fails with a sharing violation, before anything is
// emptied, while any other handle to the file is open: the source, or a file
// another program holds. A created file is written under a temporary name in
// the folder of the file it replaces, flushed, and moved over it with
// write-through only once complete.
#include "file.h"

#include <algorithm>
#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "system_error_win32.h"
#include "wide_text_win32.h"

namespace {

constexpr std::string_view kFolder = "the name is a folder, not a file";
constexpr std::string_view kNotOnDisk = "the name is a device or a pipe, not a file on a disk";
constexpr std::string_view kIsTheSource = "it is the source file, which is open for reading";
constexpr std::string_view kFolderTakesNoFile = "cannot create a file in this folder";

CFileException SystemError(const std::string& fileName, DWORD code, std::string_view action = {})
{
    std::string cause(action);
    if (!cause.empty())
        cause += ": ";
    cause += SystemErrorText(code);
    return CFileException(fileName, std::move(cause));
}

// The name to hand to Windows: one whose full path reaches MAX_PATH takes
// the \\?\ form of that path, which Windows takes at any length (up to 32,767
// characters); shorter names stay as they are, devices such as NUL included.
std::wstring SystemName(const std::wstring& name)
{
    if (name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\"))
        return name;
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length < MAX_PATH || length >= full.size())
        return name;
    full.resize(length);
    if (full.starts_with(L"\\\\"))  // \\server\share\... is \\?\UNC\server\share\...
        return L"\\\\?\\UNC" + full.substr(1);
    return L"\\\\?\\" + full;
}

bool IsFolder(const std::wstring& name)
{
    const DWORD attributes = ::GetFileAttributesW(SystemName(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why CreateFileW failed for `name`: a folder is refused with "access denied",
// which would send the user looking for a permission problem.
CFileException OpenError(const std::string& name, const std::wstring& wideName, DWORD code)
{
    if (code == ERROR_ACCESS_DENIED && IsFolder(wideName))
        return CFileException(name, std::string(kFolder));
    return SystemError(name, code);
}

// The folder a file named `name` is created in, as the name gives it; the
// current folder by its full name.
std::string FolderOf(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos)
        return name.substr(0, slash == 0 || name[slash] == ':' ? slash + 1 : slash);
    std::wstring current(MAX_PATH, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (length == 0 || length >= current.size())
        return ".";
    current.resize(length);
    return Utf8FromWide(current);
}

// Errors of creating a file that its folder, not the name, is the cause of.
bool IsFolderError(DWORD code)
{
    return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
}

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Hands `handle` to a C runtime descriptor, which then owns it; -1 (and the
// handle closed) when the runtime has no descriptor left.
int DescriptorFor(HANDLE handle, int flags)
{
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0)
        ::CloseHandle(handle);
    return fd;
}

CFile::Identity IdentityOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return {};
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

void CFile::DeletePartial() noexcept
{
    if (const auto wide = WideFromUtf8(m_partialName))
        ::DeleteFileW(SystemName(*wide).c_str());
}

void CFile::CloseHeld() noexcept
{
    if (m_held != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_held));
    m_held = -1;
}

void CFile::Adopt(int fd, const std::string& name, Identity identity)
{
    m_fd = fd;
    m_name = name;
    m_identity = identity;
}

// Windows' share modes keep an open file from being opened again: no list.
void CFile::ForgetOpenFile(int) {}

void CFile::CloseReleased(int fd)
{
    ::_close(fd);
}

bool CFile::OpenForReading(const std::string& name, CFileException* error)
{
    const std::optional<std::wstring> wideName = WideFromUtf8(name);
    if (!wideName)
        return Fail(-1, SystemError(name, ERROR_NO_UNICODE_TRANSLATION), error);
    const HANDLE handle = ::CreateFileW(SystemName(*wideName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Fail(-1, OpenError(name, *wideName, ::GetLastError()), error);
    // A console or a pipe would hold the run waiting for input that never comes.
    const bool onDisk = ::GetFileType(handle) == FILE_TYPE_DISK;
    const Identity identity = IdentityOf(handle);
    const int fd = DescriptorFor(handle, _O_RDONLY);
    if (fd < 0)
        return Fail(-1, SystemError(name, ERROR_TOO_MANY_OPEN_FILES), error);
    if (!onDisk)
        return Fail(fd, CFileException(name, std::string(kNotOnDisk)), error);
    Adopt(fd, name, identity);
    return true;
}

bool CFile::CreateExclusive(const std::string& name, CFileException* error)
{
    const std::optional<std::wstring> wideName = WideFromUtf8(name);
    if (!wideName)
        return Fail(-1, SystemError(name, ERROR_NO_UNICODE_TRANSLATION), error);
    // An existing file is opened with share mode 0, without emptying it:
    // refused with a sharing violation, untouched, while any other handle to
    // it is open, and held so until it is replaced.
    const HANDLE held =
        ::CreateFileW(SystemName(*wideName).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        if (const DWORD code = ::GetLastError(); code != ERROR_FILE_NOT_FOUND)
            return Fail(-1, OpenError(name, *wideName, code), error);
    } else {
        m_held = reinterpret_cast<std::intptr_t>(held);
        if (::GetFileType(held) != FILE_TYPE_DISK)
            return Fail(-1, CFileException(name, std::string(kNotOnDisk)), error);
    }
    m_targetName = name;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD code = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE && code == ERROR_FILE_EXISTS && attempt < 100;
         ++attempt) {
        static unsigned s_count = 0;
        const auto unique = static_cast<std::uint32_t>(::GetCurrentProcessId() * 2654435761u + ::GetTickCount() +
                                                       (++s_count) * 40503u);
        m_partialName = PartialName(name, unique);
        const std::optional<std::wstring> widePartial = WideFromUtf8(m_partialName);
        // Deleting it by name is allowed, for the console's interrupt handler.
        handle = ::CreateFileW(SystemName(*widePartial).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        code = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        m_partialName.clear();
        if (IsFolderError(code) && !IsFolder(*wideName))
            return Fail(-1, SystemError(FolderOf(name), code, kFolderTakesNoFile), error);
        return Fail(-1, OpenError(name, *wideName, code), error);
    }
    ListPartial(Utf8FromWide(SystemName(*WideFromUtf8(m_partialName))));
    const Identity identity = IdentityOf(handle);
    const int fd = DescriptorFor(handle, _O_WRONLY);
    if (fd < 0)
        return Fail(-1, SystemError(name, ERROR_TOO_MANY_OPEN_FILES), error);
    Adopt(fd, name, identity);
    return true;
}

bool CFile::MayCreate(const std::string& name, const CFile& source, CFileException* error)
{
    const auto refuse = [error](const CFileException& cause) {
        if (error)
            *error = cause;
        return false;
    };
    const std::optional<std::wstring> wideName = WideFromUtf8(name);
    if (!wideName)
        return refuse(SystemError(name, ERROR_NO_UNICODE_TRANSLATION));
    const std::wstring systemName = SystemName(*wideName);
    const DWORD attributes = ::GetFileAttributesW(systemName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return refuse(CFileException(name, std::string(kFolder)));
        // Opened to read its attributes only, which no share mode refuses:
        // the file it reaches, through links too, is compared with the source.
        const HANDLE handle =
            ::CreateFileW(systemName.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const bool onDisk = ::GetFileType(handle) == FILE_TYPE_DISK;
            const Identity identity = IdentityOf(handle);
            ::CloseHandle(handle);
            if (!onDisk)
                return refuse(CFileException(name, std::string(kNotOnDisk)));
            if (source.IsOpen() && identity != Identity{} && identity == source.m_identity)
                return refuse(CFileException(name, std::string(kIsTheSource)));
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return refuse(SystemError(name, ERROR_ACCESS_DENIED));
    }
    return true;
}

std::size_t CFile::Read(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count - done, MAXDWORD));
        DWORD got = 0;
        if (!::ReadFile(HandleOf(m_fd), bytes + done, wanted, &got, nullptr))
            throw SystemError(m_name, ::GetLastError(), "read failed");
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void CFile::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count - done, MAXDWORD));
        DWORD put = 0;
        if (!::WriteFile(HandleOf(m_fd), bytes + done, wanted, &put, nullptr))
            throw SystemError(m_name, ::GetLastError(), "write failed");
        done += put;
    }
}

std::uint64_t CFile::Seek(std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        throw SystemError(m_name, ERROR_NEGATIVE_SEEK, "seek failed");
    LARGE_INTEGER target{};
    target.QuadPart = static_cast<LONGLONG>(offset);
    LARGE_INTEGER reached{};
    if (!::SetFilePointerEx(HandleOf(m_fd), target, &reached, FILE_BEGIN))
        throw SystemError(m_name, ::GetLastError(), "seek failed");
    return static_cast<std::uint64_t>(reached.QuadPart);
}

// Windows has no copy between two open files that keeps both positions; large
// reads and writes do it.
std::uint64_t CFile::CopyTo(CFile& destination, std::uint64_t count, std::span<std::uint8_t> buffer)
{
    return CopyThroughBuffer(destination, count, buffer);
}

void CFile::Close()
{
    if (m_partialName.empty()) {
        CloseDescriptor();
        return;
    }
    const auto fail = [this](DWORD code, std::string_view action) {
        const CFileException cause = SystemError(m_name, code, action);
        Abandon();
        throw cause;
    };
    // Only a complete copy on the device gets the name.
    if (!::FlushFileBuffers(HandleOf(m_fd)))
        fail(::GetLastError(), "flush failed");
    if (::_close(Release()) != 0)
        fail(_doserrno, "close failed");
    CloseHeld();
    const std::optional<std::wstring> widePartial = WideFromUtf8(m_partialName);
    const std::optional<std::wstring> wideTarget = WideFromUtf8(m_targetName);
    if (!::MoveFileExW(SystemName(*widePartial).c_str(), SystemName(*wideTarget).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(::GetLastError(), "cannot replace");
    ForgetPartial();
    Abandon();
}

void CFile::CloseDescriptor()
{
    const int fd = Release();
    // The descriptor is released whatever closing reports, so it is never closed twice.
    if (fd >= 0 && ::_close(fd) != 0)
        throw SystemError(m_name, _doserrno, "close failed");
}

bool CFile::GetStatus(const std::string& name, CFileStatus& status)
{
    // The same names as the opens take, whatever their length: a long
    // destination that exists is asked about before it is replaced.
    const std::optional<std::wstring> wideName = WideFromUtf8(name);
    if (!wideName || wideName->empty())
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(SystemName(*wideName).c_str(), GetFileExInfoStandard, &data))
        return false;
    status.m_size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    status.m_isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}
