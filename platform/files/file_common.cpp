// What the file layers of both platforms share: the error descriptions,
// which kind of opening a set of flags asks for, letting go of a descriptor,
// failing an open, abandoning a created file, and copying through a buffer.
#include "file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "temporary_copies.h"

namespace {

constexpr std::string_view kEllipsis = "...";

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::size_t Utf8Boundary(std::string_view text, std::size_t limit)
{
    if (limit >= text.size())
        return text.size();
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80)
        --limit;
    return limit;
}

// "<file>: <cause>", shortening the middle of an overlong file name so that
// the cause always stays readable.
std::string Describe(std::string fileName, const std::string& cause, std::size_t limit)
{
    // A name may hold line breaks and other control characters; shown as "?",
    // they cannot break the description into lines of its own.
    for (char& c : fileName) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    const std::string tail = ": " + cause;
    if (fileName.size() + tail.size() <= limit)
        return fileName + tail;
    if (tail.size() + kEllipsis.size() >= limit)
        return (fileName + tail).substr(0, Utf8Boundary(fileName + tail, limit));
    const std::size_t budget = limit - tail.size() - kEllipsis.size();
    const std::size_t head = Utf8Boundary(fileName, budget / 2);
    std::size_t tailStart = fileName.size() - (budget - head);
    while (tailStart < fileName.size() && (static_cast<unsigned char>(fileName[tailStart]) & 0xC0) == 0x80)
        ++tailStart;
    return fileName.substr(0, head) + std::string(kEllipsis) + fileName.substr(tailStart) + tail;
}

}  // namespace

CFileException::CFileException(std::string fileName, std::string cause)
    : m_fileName(std::move(fileName)), m_cause(std::move(cause)),
      m_description(Describe(m_fileName, m_cause, kMaxDescription))
{
}

CFileException CFileException::FromErrno(std::string fileName, int error, std::string_view action)
{
    std::string cause(action);
    if (!cause.empty())
        cause += ": ";
    cause += std::strerror(error);
    return CFileException(std::move(fileName), std::move(cause));
}

CFile::~CFile()
{
    Abandon();
    if (const int fd = Release(); fd >= 0)
        CloseReleased(fd);
}

void CFile::Abandon() noexcept
{
    if (!m_partialName.empty()) {
        if (m_fd >= 0)
            CloseReleased(Release());
        // Removed before it is forgotten: an interrupt in between finds the
        // name listed and removes nothing more.
        DeletePartial();
        ForgetPartial();
    }
    CloseHeld();
    m_targetName.clear();
}

void CFile::ListPartial(std::string_view systemName) noexcept
{
    m_partialEntry = temporary_copies::Add(systemName);
}

void CFile::ForgetPartial() noexcept
{
    temporary_copies::Remove(m_partialEntry);
    m_partialEntry = -1;
    m_partialName.clear();
}

bool CFile::Open(const std::string& name, unsigned flags, CFileException* error)
{
    if (m_fd >= 0)
        Close();
    if ((flags & modeCreate) && (flags & modeWrite) && (flags & shareExclusive))
        return CreateExclusive(name, error);
    if (flags == (modeRead | shareDenyNone))
        return OpenForReading(name, error);
    return Fail(-1, CFileException(name, "unsupported open mode"), error);
}

int CFile::Release()
{
    const int fd = m_fd;
    // A temporary copy is never listed: no name reaches it.
    if (fd >= 0 && m_partialName.empty())
        ForgetOpenFile(fd);
    m_fd = -1;
    return fd;
}

bool CFile::Fail(int fd, const CFileException& cause, CFileException* error)
{
    if (fd >= 0)
        CloseReleased(fd);
    Abandon();
    if (error)
        *error = cause;
    return false;
}

std::uint64_t CFile::CopyThroughBuffer(CFile& destination, std::uint64_t count, std::span<std::uint8_t> buffer)
{
    std::uint64_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer.size()));
        const std::size_t got = Read(buffer.data(), chunk);
        if (got > 0)
            destination.Write(buffer.data(), got);
        done += got;
        if (got == 0 || got < chunk)
            break;
    }
    return done;
}

std::string CFile::PartialName(const std::string& target, std::uint32_t unique)
{
#ifdef _WIN32
    const std::size_t slash = target.find_last_of("/\\:");
#else
    const std::size_t slash = target.rfind('/');
#endif
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view base = std::string_view(target).substr(baseStart);
    // Kept within the 255 bytes a name may have on common file systems.
    constexpr std::size_t kHexDigits = 8;
    constexpr std::size_t kNameMax = 255;
    const std::size_t room = kNameMax - 1 - kPartialSuffix.size() - kHexDigits;
    char hex[kHexDigits + 1];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(unique));
    return target.substr(0, baseStart) + "." + std::string(base.substr(0, Utf8Boundary(base, room))) +
           std::string(kPartialSuffix) + hex;
}
