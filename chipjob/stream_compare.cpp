#include "stream_compare.h"

#include <algorithm>
#include <vector>

#include "file.h"

namespace {

constexpr std::size_t kBlockSize = 1 << 16;
using Block = std::vector<std::uint8_t>;

void OpenForReading(CFile& file, const std::string& name)
{
    CFileException error;
    if (!file.Open(name, CFile::modeRead | CFile::shareDenyNone, &error))
        throw error;
}

}  // namespace

std::optional<std::uint64_t> FirstDifference(const std::string& first, const std::string& second)
{
    CFile a;
    CFile b;
    OpenForReading(a, first);
    OpenForReading(b, second);
    Block blockA(kBlockSize);
    Block blockB(kBlockSize);
    for (std::uint64_t offset = 0;;) {
        const std::size_t countA = a.Read(blockA.data(), kBlockSize);
        const std::size_t countB = b.Read(blockB.data(), kBlockSize);
        const std::size_t common = std::min(countA, countB);
        const auto mismatch = std::mismatch(blockA.begin(), blockA.begin() + common, blockB.begin());
        if (mismatch.first != blockA.begin() + common)
            return offset + static_cast<std::uint64_t>(mismatch.first - blockA.begin());
        if (countA != countB)
            return offset + common;
        if (countA == 0)
            return std::nullopt;
        offset += common;
    }
}

std::optional<std::uint8_t> UniformByte(const std::string& file)
{
    CFile input;
    OpenForReading(input, file);
    Block block(kBlockSize);
    std::optional<std::uint8_t> uniform;
    for (std::size_t count; (count = input.Read(block.data(), kBlockSize)) > 0;) {
        if (!uniform)
            uniform = block[0];
        if (std::any_of(block.begin(), block.begin() + count, [&](std::uint8_t byte) { return byte != *uniform; }))
            return std::nullopt;
    }
    return uniform;
}

std::uint64_t FileSize(const std::string& file)
{
    CFileStatus status;
    if (!CFile::GetStatus(file, status))
        throw CFileException(file, "no such file");
    if (status.m_isDirectory)
        throw CFileException(file, "is a folder, not a file");
    return status.m_size;
}
