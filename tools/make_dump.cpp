// bramblet-make-dump: writes a synthetic camera dump for tests, the benchmark
// and the sample run.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "dump_builder.h"
#include "file.h"

namespace {

constexpr const char* kUsage =
    "Usage: bramblet-make-dump [-m|--multiple-fonts] [--offset N] [--size N] [--no-trailer]\n"
    "                          [--bad-crc] [--sparse] [--seed N] [--force] FILE\n"
    "Writes a synthetic sample dump into the new file FILE; an existing FILE is\n"
    "refused (it may be a real dump). --force replaces a FILE that is not read-only.\n"
    "Sizes and offsets accept the suffixes K, M and G (powers of 1,024).\n"
    "--size defaults to the smallest size that holds the font region and its trailer;\n"
    "a smaller size truncates the same dump.\n";

bool ParseSize(const std::string& text, std::uint64_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
    std::uint64_t scale = 1;
    const std::string suffix(end);
    if (suffix == "K")
        scale = 1ull << 10;
    else if (suffix == "M")
        scale = 1ull << 20;
    else if (suffix == "G")
        scale = 1ull << 30;
    else if (!suffix.empty())
        return false;
    value = number * scale;
    return true;
}

int Usage()
{
    std::fputs(kUsage, stderr);
    return 64;
}

int Refuse(const std::string& path, const char* why)
{
    std::fprintf(stderr, "bramblet-make-dump: %s: %s\n", path.c_str(), why);
    return 1;
}

// Read-only as `chmod a-w` and the Windows attribute mark it: no write
// permission for anyone. Checked by its bits, since root may write anyway.
bool IsReadOnly(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return !error && fs::exists(status) && (status.permissions() & anyWrite) == fs::perms::none;
}

// Claims the name for the sample: creates an empty file only where no file,
// folder or link has that name, in one step, so that no file is replaced. The
// sample then replaces this claim as any copy of the file layer replaces a file.
bool ClaimName(const std::string& path, int& error)
{
#ifdef _WIN32
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
#endif
    error = errno;
    if (fd < 0)
        return false;
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    DumpLayout layout;
    bool sizeGiven = false;
    bool force = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "-m" || argument == "--multiple-fonts")
            layout.mode = FontMode::MultipleFonts;
        else if (argument == "--no-trailer")
            layout.trailer = false;
        else if (argument == "--bad-crc")
            layout.validCrc = false;
        else if (argument == "--sparse")
            layout.sparse = true;
        else if (argument == "--force")
            force = true;
        else if (argument == "--offset" && hasValue) {
            if (!ParseSize(argv[++i], layout.signatureOffset))
                return Usage();
        } else if (argument == "--size" && hasValue) {
            if (!ParseSize(argv[++i], layout.size))
                return Usage();
            sizeGiven = true;
        } else if (argument == "--seed" && hasValue) {
            if (!ParseSize(argv[++i], layout.seed))
                return Usage();
        } else if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (path.empty() && !argument.starts_with("-")) {
            path = argument;
        } else {
            return Usage();
        }
    }
    if (path.empty())
        return Usage();
    if (!sizeGiven)
        layout.size = layout.CompleteSize();
    bool claimed = false;
    if (force && IsReadOnly(path))
        return Refuse(path, "the file is read-only and stays as it is, also with --force");
    if (int error = 0; !(claimed = ClaimName(path, error)) && !(force && error == EEXIST)) {
        if (error == EEXIST)
            return Refuse(path, "the name exists and stays as it is: it may be a real dump "
                                "(give a new name, or --force to replace a file that is not read-only)");
        return Refuse(path, std::strerror(error));
    }
    try {
        WriteDump(layout, path);
    } catch (const CFileException& error) {
        std::fprintf(stderr, "bramblet-make-dump: %s\n", error.Description().c_str());
        if (claimed) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        return 1;
    }
    return 0;
}
