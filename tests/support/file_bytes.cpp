#include "file_bytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "utf8_path.h"

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void OverwriteBytes(const std::string& path, std::uint64_t offset, const Bytes& bytes)
{
    std::fstream file(PathFromUtf8(path), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot overwrite " + path);
}

Bytes PatchedCopy(const Bytes& source, std::uint64_t matchOffset, FontMode mode)
{
    const FontRegion& region = FontRegionFor(mode);
    Bytes patched = source;
    const std::uint64_t end = std::min<std::uint64_t>(matchOffset + region.ReplacedLength(), source.size());
    for (std::uint64_t i = matchOffset; i < end; ++i)
        patched[i] = region.blankRecord[(i - matchOffset) % kFontRecordSize];
    return patched;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder)))
        names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}
