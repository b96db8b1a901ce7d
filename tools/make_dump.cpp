// bramblet-make-dump: writes a synthetic camera dump for tests, the benchmark
// and the sample run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dump_builder.h"
#include "file.h"

namespace {

constexpr const char* kUsage =
    "Usage: bramblet-make-dump [-m|--multiple-fonts] [--offset N] [--size N] [--no-trailer]\n"
    "                          [--bad-crc] [--sparse] [--seed N] FILE\n"
    "Sizes and offsets accept the suffixes K, M and G (powers of 1,024).\n"
    "--size defaults to the smallest size that holds the font region and its trailer;\n"
    "a smaller size truncates the same dump.\n";

// Reads a number with an optional suffix into `value`, which stays unchanged on failure. Base 0
// lets strtoull take hexadecimal and octal too: "0x10K" gives 16 * 1,024 = 16,384, and "010" gives
// 8. Suffixes are case-sensitive, so "1k" is refused.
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

// Returns the exit status for a bad command line, kept apart from the 1 that main returns when
// writing fails.
int Usage()
{
    std::fputs(kUsage, stderr);
    return 64;
}

}  // namespace

int main(int argc, char** argv)
{
    DumpLayout layout;
    bool sizeGiven = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option that needs a value but comes last matches no option branch, starts with "-"
        // and so ends in Usage.
        const bool hasValue = i + 1 < argc;
        if (argument == "-m" || argument == "--multiple-fonts")
            layout.mode = FontMode::MultipleFonts;
        else if (argument == "--no-trailer")
            layout.trailer = false;
        else if (argument == "--bad-crc")
            layout.validCrc = false;
        else if (argument == "--sparse")
            layout.sparse = true;
        else if (argument == "--offset" && hasValue) {
            if (!ParseSize(argv[++i], layout.signatureOffset))
                return Usage();
        } else if (argument == "--size" && hasValue) {
            if (!ParseSize(argv[++i], layout.size))
                return Usage();
            // A separate flag, since 0 is a size one may ask for: "--size 0" creates an empty
            // file.
            sizeGiven = true;
        } else if (argument == "--seed" && hasValue) {
            if (!ParseSize(argv[++i], layout.seed))
                return Usage();
        } else if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            // Takes one file name only; a second one falls through to Usage, as does an unknown
            // option.
            return 0;
        } else if (path.empty() && !argument.starts_with("-")) {
            path = argument;
        } else {
            return Usage();
        }
    }
    if (path.empty())
        return Usage();
    // Worked out only after all arguments are read, because the mode and the offset it depends on
    // may follow in any order.
    if (!sizeGiven)
        layout.size = layout.CompleteSize();
    try {
        WriteDump(layout, path);
    } catch (const CFileException& error) {
        std::fprintf(stderr, "bramblet-make-dump: %s\n", error.Description().c_str());
        return 1;
    }
    return 0;
}
