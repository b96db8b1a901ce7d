#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

// The error of a file operation. Its description is one line that names the
// file and the cause, never longer than kMaxDescription characters.
class CFileException : public std::exception {
public:
    static constexpr std::size_t kMaxDescription = 1023;

    CFileException() = default;
    CFileException(std::string fileName, std::string cause);

    const std::string& FileName() const { return m_fileName; }
    const std::string& Cause() const { return m_cause; }
    const std::string& Description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

    // The cause of a failed system call, from errno, prefixed with what was tried.
    static CFileException FromErrno(std::string fileName, int error, std::string_view action = {});

private:
    std::string m_fileName;
    std::string m_cause;
    std::string m_description;
};

struct CFileStatus {
    std::uint64_t m_size = 0;
    bool m_isDirectory = false;
};

// A file opened by name. Read, Write, Seek and Close throw CFileException;
// the destructor closes a file that is still open, silently.
class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        shareExclusive = 0x0010,  // fails while any other handle to the file is open
        shareDenyNone = 0x0040,   // others may read and write meanwhile
        // Create: the new file is written under a temporary name in the
        // folder of the file it replaces (see Close); an existing file keeps
        // its bytes until then.
        modeCreate = 0x1000,
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens `name`; on failure fills `error` (when given) and returns false.
    bool Open(const std::string& name, unsigned flags, CFileException* error);

    // Reads until `count` bytes or the end of the file; returns the count read.
    std::size_t Read(void* buffer, std::size_t count);
    void Write(const void* buffer, std::size_t count);
    // Moves to an absolute offset; beyond the end is allowed.
    std::uint64_t Seek(std::uint64_t offset);
    // Copies up to `count` bytes from this file's position to the position of
    // `destination`, advancing both, and returns the count copied: less than
    // `count` only where this file ends. The system copies between the files
    // itself where it can; otherwise the bytes pass through `buffer` in reads
    // and writes of its size. An error names the file at fault, as Read and
    // Write do.
    std::uint64_t CopyTo(CFile& destination, std::uint64_t count, std::span<std::uint8_t> buffer);
    // Closes the file. A created file is first flushed to the device, then
    // given its name, replacing the file there (the target of a symbolic
    // link); if that fails, the temporary file is removed and the old one
    // stays.
    void Close();
    // A created file only: closes and removes it, and the file it would have
    // replaced stays as it was. The destructor does the same. Never throws.
    void Abandon() noexcept;

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_name; }

    // True when `name` names an existing file or folder.
    static bool GetStatus(const std::string& name, CFileStatus& status);

    // Whether a file may be created as `name` (modeCreate) while `source` is
    // open for reading, as far as can be known before anything is read,
    // asked or created: false, with `error` naming what is at fault (the
    // name, or the folder that cannot take a new file), where `name` is a
    // folder, no regular file, read-only, the source itself by any name
    // (decided by the file system's identity of the two), or where its folder
    // cannot take a new file. Creates and changes nothing; creating refuses
    // the same, and what has changed meanwhile.
    static bool MayCreate(const std::string& name, const CFile& source, CFileException* error);

    // Which file an open handle reaches, whatever name it was opened by.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        auto operator<=>(const Identity&) const = default;
    };

    // What a created file is called until Close: a hidden name beside
    // `target`, recognisable as an unfinished copy of it.
    static constexpr std::string_view kPartialSuffix = ".bramblet-partial-";
    static std::string PartialName(const std::string& target, std::uint32_t unique);

private:
    bool OpenForReading(const std::string& name, CFileException* error);
    bool CreateExclusive(const std::string& name, CFileException* error);
    bool Fail(int fd, const CFileException& cause, CFileException* error);
    // CopyTo with reads and writes only.
    std::uint64_t CopyThroughBuffer(CFile& destination, std::uint64_t count, std::span<std::uint8_t> buffer);
    void Adopt(int fd, const std::string& name, Identity identity);
    void CloseDescriptor();
    // Forgets the descriptor and returns it, still open.
    int Release();
    // Each platform's part of Release and Fail: forgetting that a file is
    // open here (POSIX keeps a list for its same-file checks), and closing a
    // descriptor no CFile holds.
    static void ForgetOpenFile(int fd);
    static void CloseReleased(int fd);
    // The skeleton of closing and abandoning a created file is shared; these
    // are each platform's pieces of it: removing the temporary copy by name
    // and letting go of the file it would have replaced.
    void DeletePartial() noexcept;
    void CloseHeld() noexcept;
    // Lists the temporary copy, by the name the platform removes it by, for
    // removal on an interrupt (see interrupt_cleanup.h); Forget undoes both.
    void ListPartial(std::string_view systemName) noexcept;
    void ForgetPartial() noexcept;

    // A C library descriptor; on Windows the C runtime's, owning the handle
    // that CreateFileW opened.
    int m_fd = -1;
    std::string m_name;
    Identity m_identity;
    // A created file: its temporary name, the name it gets on Close (the
    // final target of a symbolic link), and the file there, held locked.
    std::string m_partialName;
    std::string m_targetName;
    std::intptr_t m_held = -1;  // descriptor or HANDLE; -1 for none
    int m_partialEntry = -1;    // in the list of temporary copies
};
