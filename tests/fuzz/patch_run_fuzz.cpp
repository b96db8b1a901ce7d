// A whole patch run on a source file made from the fuzzer's bytes, checked
// against an independent account of what the run must do: no crash, the
// source unchanged, every status line, a completed copy as long as the source,
// equal to it outside the replaced records, the mode's blank record in them,
// and "Data successfully patched!" only when trailer and CRC both matched.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "dump_builder.h"
#include "file.h"
#include "font_region.h"
#include "fuzz_check.h"
#include "patch_run.h"
#include "patch_run_input.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string g_folder;

void RemoveFolder()
{
    for (const char* name : {"/source.bin", "/destination.bin"})
        ::unlink((g_folder + name).c_str());
    ::rmdir(g_folder.c_str());
}

const std::string& Folder()
{
    if (g_folder.empty()) {
        const char* shm = "/dev/shm";
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(::access(shm, W_OK) == 0 ? shm : tmp != nullptr ? tmp : "/tmp") +
                              "/bramblet-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        g_folder = pattern;
        std::atexit(RemoveFolder);
    }
    return g_folder;
}

Bytes ReadAll(const std::string& path)
{
    Bytes bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "cannot open %s", path.c_str());
    std::uint8_t buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    ::close(fd);
    return bytes;
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
               "cannot write %s", path.c_str());
    ::close(fd);
}

std::uint32_t Field(const std::uint8_t* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return value;
}

// CRC-32 register, bit by bit: reflected polynomial, preset, no final complement.
std::uint32_t BitwiseCrc(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

std::string Hex(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIX64, value);
    return text;
}

// The source: a generated dump or the payload repeated, then the payload, a
// signature and a trailer put in as the header says.
Bytes MakeSource(const std::uint8_t* data, std::size_t size, const FontRegion& region, FontMode mode)
{
    const std::uint8_t flags = data[0];
    const std::uint32_t limit =
        flags & PatchRunInput::kMultipleFonts ? PatchRunInput::kMultipleLimit : PatchRunInput::kSingleLimit;
    const std::uint64_t length = Field(data + 1, 3) % (limit + 1);
    const std::uint64_t signatureOffset = Field(data + 4, 3) % (length + 1);
    const std::uint64_t payloadAt = Field(data + 9, 3) % (length + 1);
    const std::uint8_t* payload = data + PatchRunInput::kHeaderSize;
    const std::size_t payloadSize = size - PatchRunInput::kHeaderSize;

    Bytes source(length, 0);
    if (flags & PatchRunInput::kDumpBase) {
        DumpLayout layout;
        layout.mode = mode;
        layout.size = length;
        layout.signatureOffset = signatureOffset;
        layout.trailer = (flags & PatchRunInput::kTrailer) != 0;
        layout.validCrc = (flags & PatchRunInput::kValidCrc) != 0;
        layout.seed = Field(data + 7, 2);
        const std::string path = Folder() + "/source.bin";
        WriteDump(layout, path);
        source = ReadAll(path);
        FUZZ_CHECK(source.size() == length, "the dump builder wrote %zu bytes", source.size());
    } else if (payloadSize > 0) {
        for (std::uint64_t i = 0; i < length; ++i)
            source[i] = payload[i % payloadSize];
    }
    for (std::size_t i = 0; i < payloadSize && payloadAt + i < length; ++i)
        source[payloadAt + i] = payload[i];

    if (!(flags & PatchRunInput::kDumpBase)) {
        if (flags & PatchRunInput::kSignature) {
            for (std::size_t i = 0; i < region.signature.size() && signatureOffset + i < length; ++i)
                source[signatureOffset + i] = region.signature[i];
        }
        const std::uint64_t trailerAt = signatureOffset + region.nominalLength + kTrailerGap;
        if (flags & PatchRunInput::kTrailer) {
            for (std::uint64_t i = trailerAt; i < trailerAt + kTrailerSize && i < length; ++i)
                source[i] = kTrailerByte;
        }
        const std::uint64_t replacedEnd = signatureOffset + region.ReplacedLength();
        if ((flags & PatchRunInput::kValidCrc) && replacedEnd <= length &&
            signatureOffset + region.signature.size() + 4 <= replacedEnd) {
            CrcTable table;
            BuildCrcTable(table);
            const std::uint32_t before =
                BitwiseCrc(source.data() + signatureOffset, region.ReplacedLength() - 4);
            const std::uint32_t forced = CrcForcingBytes(before, region.expectedCrc, table);
            for (int i = 0; i < 4; ++i)
                source[replacedEnd - 4 + i] = static_cast<std::uint8_t>(forced >> (8 * i));
        }
    }
    return source;
}

struct Expected {
    std::vector<std::string> lines;
    int result = kRunStopped;
    bool verdict = false;
    bool destinationWritten = false;
    std::uint64_t match = 0;
};

// What the run must do with `source`, worked out without the engine.
Expected Predict(const Bytes& source, const FontRegion& region, bool destinationExists, bool answerYes)
{
    Expected expected;
    if (destinationExists) {
        if (!answerYes) {
            expected.lines = {"Destination file exists. Process ABORTED by user"};
            return expected;
        }
        expected.lines.push_back("Destination file exists. User confirmed Overwrite");
    }
    expected.lines.push_back("Searching for a known pattern of " + std::to_string(region.signature.size()) +
                             " bytes...");
    const auto found = std::search(source.begin(), source.end(), region.signature.begin(), region.signature.end());
    if (found == source.end()) {
        expected.lines.push_back("No data found to patch!");
        expected.lines.push_back("Patch FAILED");
        return expected;
    }
    const std::uint64_t size = source.size();
    const std::uint64_t match = static_cast<std::uint64_t>(found - source.begin());
    const std::uint64_t regionEnd = match + region.nominalLength;
    const std::uint64_t replacedEnd = match + region.ReplacedLength();
    expected.match = match;
    expected.result = kRunCompleted;
    expected.destinationWritten = true;
    expected.lines.push_back("Found pattern at offset " + Hex(match));

    bool trailerMatched = true;
    for (std::uint64_t i = regionEnd + kTrailerGap; i < regionEnd + kTrailerGap + kTrailerSize; ++i)
        trailerMatched = trailerMatched && i < size && source[i] == kTrailerByte;
    if (!trailerMatched)
        expected.lines.push_back("WARNING --> Unexpected data found at " + Hex(regionEnd + kTrailerGap) +
                                 ". Proceed with caution");
    expected.lines.push_back("Starting to patch data from " + Hex(match) + " to " + Hex(regionEnd) + " (" +
                             std::to_string(region.nominalLength) + " bytes)...");

    const std::uint64_t readEnd = std::min(replacedEnd, size);
    const bool shortRecord = size < replacedEnd && (size - match) % kFontRecordSize != 0;
    if (shortRecord) {
        expected.lines.push_back("Unexpected end-of-file. Output data is NOT VALID!");
        expected.lines.push_back("Patch FAILED miserably! Is this a programming bug or is the source corrupted?");
    }
    const bool crcMatched = BitwiseCrc(source.data() + match, readEnd - match) == region.expectedCrc;
    if (!crcMatched)
        expected.lines.push_back(
            "WARNING --> CRC checksum of original Font Data is not as expected. Proceed with caution");
    if (size > regionEnd && !shortRecord) {
        expected.verdict = true;
        if (trailerMatched && crcMatched)
            expected.lines.push_back("Data successfully patched!");
        else
            expected.lines.push_back(std::string("Data has been patched, but a manual check is advised. See warning ") +
                                     (trailerMatched || crcMatched ? "message" : "messages"));
    }
    return expected;
}

class FuzzHost : public IPatchHost {
public:
    FuzzHost(FontMode mode, std::string source, std::string destination, bool answerYes)
        : m_mode(mode), m_source(std::move(source)), m_destination(std::move(destination)), m_answerYes(answerYes)
    {
        BuildCrcTable(m_table);
    }

    FontMode Mode() const override { return m_mode; }
    std::string SourceName() const override { return m_source; }
    std::string DestinationName() const override { return m_destination; }
    const CrcTable& Crc() const override { return m_table; }
    void ClearStatusLog() override
    {
        FUZZ_CHECK(m_waiting == 1, "the log was cleared outside the wait cursor");
        lines.clear();
    }
    void AppendStatus(const std::string& line) override { lines.push_back(line); }
    void RepaintStatusLog() override {}
    bool AskYesNo(const std::string&) override
    {
        ++questions;
        return m_answerYes;
    }
    void BeginWaitCursor() override { ++m_waiting; }
    void EndWaitCursor() override { --m_waiting; }
    void ApplyCompletionEffect() override { ++completions; }

    std::vector<std::string> lines;
    int questions = 0;
    int completions = 0;
    int Waiting() const { return m_waiting; }

private:
    FontMode m_mode;
    std::string m_source;
    std::string m_destination;
    bool m_answerYes;
    CrcTable m_table{};
    int m_waiting = 0;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < PatchRunInput::kHeaderSize)
        return 0;
    const std::uint8_t flags = data[0];
    const FontMode mode = flags & PatchRunInput::kMultipleFonts ? FontMode::MultipleFonts : FontMode::SingleFont;
    const FontRegion& region = FontRegionFor(mode);
    const std::string sourcePath = Folder() + "/source.bin";
    const std::string destinationPath = Folder() + "/destination.bin";
    const bool destinationExists = (flags & PatchRunInput::kDestinationExists) != 0;
    const bool answerYes = (flags & PatchRunInput::kAnswerYes) != 0;

    const Bytes source = MakeSource(data, size, region, mode);
    WriteAll(sourcePath, source);
    const Bytes oldDestination = {'o', 'l', 'd'};
    if (destinationExists)
        WriteAll(destinationPath, oldDestination);
    else
        ::unlink(destinationPath.c_str());

    FuzzHost host(mode, sourcePath, destinationPath, answerYes);
    int result = 0;
    try {
        result = RunPatch(host);
    } catch (const CFileException& error) {
        FUZZ_CHECK(false, "file error: %s", error.Description().c_str());
    }
    const Expected expected = Predict(source, region, destinationExists, answerYes);

    FUZZ_CHECK(host.Waiting() == 0, "the wait cursor was left on");
    FUZZ_CHECK(host.questions == (destinationExists ? 1 : 0), "%d questions", host.questions);
    FUZZ_CHECK(host.lines == expected.lines, "size %zu, lines\n%sexpected\n%s", source.size(),
               Joined(host.lines).c_str(), Joined(expected.lines).c_str());
    FUZZ_CHECK(result == expected.result, "result %d, expected %d", result, expected.result);
    FUZZ_CHECK(host.completions == (expected.verdict ? 1 : 0), "%d completion effects", host.completions);
    FUZZ_CHECK(ReadAll(sourcePath) == source, "the source changed");

    if (!expected.destinationWritten) {
        if (destinationExists)
            FUZZ_CHECK(ReadAll(destinationPath) == oldDestination, "the old destination changed");
        else
            FUZZ_CHECK(::access(destinationPath.c_str(), F_OK) != 0, "a destination was created");
        return 0;
    }
    const Bytes written = ReadAll(destinationPath);
    FUZZ_CHECK(written.size() == source.size(), "destination of %zu bytes for a source of %zu", written.size(),
               source.size());
    const std::uint64_t blankEnd = std::min<std::uint64_t>(expected.match + region.ReplacedLength(), source.size());
    for (std::uint64_t i = 0; i < source.size(); ++i) {
        const bool replaced = i >= expected.match && i < blankEnd;
        const std::uint8_t want = replaced ? region.blankRecord[(i - expected.match) % kFontRecordSize] : source[i];
        FUZZ_CHECK(written[i] == want, "destination byte %" PRIu64 " is 0x%02X, expected 0x%02X (%s)", i, written[i],
                   want, replaced ? "blank record" : "source byte");
    }
    return 0;
}
