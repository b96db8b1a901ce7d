#include "hostile_names.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "dump_builder.h"
#include "scratch_dir.h"

namespace {

std::string Repeated(char c, std::size_t count)
{
    return std::string(count, c);
}

// `count` folders of 244 bytes each, then `leaf`.
std::string Deep(std::size_t count, const std::string& leaf)
{
    std::string path;
    for (std::size_t i = 0; i < count; ++i)
        path += Repeated(static_cast<char>('a' + i % 26), 244) + "/";
    return path + leaf;
}

[[noreturn]] void Throw(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Opens the folder that holds `relative`'s last component, creating folders
// on the way when asked; returns its descriptor and the leaf.
int OpenParent(const std::string& base, const std::string& relative, bool create, std::string& leaf)
{
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        Throw("open " + base);
    std::size_t start = 0;
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        const std::string part = relative.substr(start, slash - start);
        if (create && ::mkdirat(folder, part.c_str(), 0755) != 0 && errno != EEXIST)
            Throw("mkdirat " + part);
        const int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        if (next < 0)
            return -1;
        folder = next;
        start = slash + 1;
    }
    leaf = relative.substr(start);
    return folder;
}

void ListInto(int folder, const std::string& prefix, std::set<std::string>& names)
{
    DIR* dir = ::fdopendir(folder);
    if (dir == nullptr)
        Throw("fdopendir");
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.insert(prefix + name);
        const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (child >= 0)
            ListInto(child, prefix + name + "/", names);
    }
    ::closedir(dir);
}

}  // namespace

const std::vector<NameCase>& NameCases()
{
    static const std::vector<NameCase> cases = {
        {"Spaces", "my cam dump.bin", "", NameOutcome::Patched, {"my", "cam", "dump.bin", "my cam dump"}},
        {"SpacesAtTheEnds", " cam.bin ", " out.bin ", NameOutcome::Patched, {"cam.bin", "out.bin"}},
        {"Quotes", "it's \"the\" dump.bin", "copy of 'it'.bin", NameOutcome::Patched,
         {"its the dump.bin", "it", "copy of it.bin"}},
        {"PrintfDirectives", "%s%n%x%p%%.bin", "%n%n%n%s.bin", NameOutcome::Patched, {"%s.bin", ".bin"}},
        // The decoy is the same name with its letters decomposed (NFD).
        {"NonAsciiLetters", "kamera-\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x8E\xA5.bin",
         "", NameOutcome::Patched,
         {"kamera-a\xCC\x88o\xCC\x88u\xCC\x88\xC3\x9F-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x8E\xA5.bin"}},
        // The decoy holds U+FFFD where the name has bytes that are not UTF-8.
        {"InvalidUtf8", "dump-\xFF\xFE-\xC3.bin", "", NameOutcome::Patched,
         {"dump-\xEF\xBF\xBD\xEF\xBF\xBD-\xEF\xBF\xBD.bin", "dump--.bin"}, false},
        {"Component255Bytes", Repeated('c', 251) + ".bin", "short.bin", NameOutcome::Patched, {}},
        // The default destination adds ".new": 259 bytes, more than a component may hold.
        {"Component255BytesDefaultDestination", Repeated('c', 251) + ".bin", "", NameOutcome::DestinationTooLong,
         {}},
        {"Component256Bytes", Repeated('c', 252) + ".bin", "short.bin", NameOutcome::SourceTooLong, {}},
        {"Path4000Bytes", Deep(16, "cam.bin"), "", NameOutcome::Patched, {Deep(16, "cam")}},
        {"PathBeyondPathMax", Deep(17, "cam.bin"), "short.bin", NameOutcome::SourceTooLong, {}},
    };
    return cases;
}

std::string NameCaseName(const NameCase& c)
{
    return c.name;
}

void WriteBelow(const std::string& base, const std::string& relative, const Bytes& bytes)
{
    std::string leaf;
    const int folder = OpenParent(base, relative, true, leaf);
    if (folder < 0)
        Throw("open the folder of " + relative);
    const int fd = ::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(folder);
    if (fd < 0)
        Throw("create " + leaf);
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written)
        Throw("write " + leaf);
}

Bytes ReadBelow(const std::string& base, const std::string& relative)
{
    std::string leaf;
    const int folder = OpenParent(base, relative, false, leaf);
    if (folder < 0)
        Throw("open the folder of " + relative);
    const int fd = ::openat(folder, leaf.c_str(), O_RDONLY | O_CLOEXEC);
    ::close(folder);
    if (fd < 0)
        Throw("open " + leaf);
    Bytes bytes;
    unsigned char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    ::close(fd);
    return bytes;
}

bool ExistsBelow(const std::string& base, const std::string& relative)
{
    std::string leaf;
    const int folder = OpenParent(base, relative, false, leaf);
    if (folder < 0)
        return false;
    struct stat info {};
    const bool exists = ::fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(folder);
    return exists;
}

std::set<std::string> ListBelow(const std::string& base)
{
    std::set<std::string> names;
    const int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        Throw("open " + base);
    ListInto(folder, "", names);
    return names;
}

Bytes NameTestDump()
{
    static const Bytes dump = [] {
        ScratchDir dir;
        DumpLayout layout;
        layout.signatureOffset = kNameTestSignatureOffset;
        layout.size = 1 << 16;  // a whole chip: no hint after the verdict
        WriteDump(layout, dir / "dump.bin");
        return ReadBytes(dir / "dump.bin");
    }();
    return dump;
}
