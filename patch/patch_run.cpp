#include "patch_run.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include "file.h"
#include "find_pattern.h"
#include "status_text.h"

namespace {

constexpr std::size_t kRefillSize = kSearchWindowSize / 2;

std::string Hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%" PRIX64, value);
    return text;
}

class WaitCursor {
public:
    explicit WaitCursor(IPatchHost& host) : m_host(host) { m_host.BeginWaitCursor(); }
    ~WaitCursor() { m_host.EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    IPatchHost& m_host;
};

class PatchRun {
public:
    explicit PatchRun(IPatchHost& host) : m_host(host) {}

    int Run();

private:
    void List(const std::string& line) { m_host.AppendStatus(line); }
    void ListAndRepaint(const std::string& line)
    {
        List(line);
        m_host.RepaintStatusLog();
    }
    // Lists the reason and "Patch FAILED".
    int Fail(const std::string& reason, int result);

    bool ConfirmOverwrite(const std::string& destination);
    std::optional<std::uint64_t> SearchPass();
    void CheckTrailer();
    void CopyPass();
    std::size_t CopyThrough(std::size_t size);
    std::size_t BlankFontRecord();
    void ListVerdict();

    IPatchHost& m_host;
    const FontRegion* m_region = nullptr;
    std::array<std::uint8_t, kSearchWindowSize> m_buffer{};
    CFile m_source;
    CFile m_destination;
    std::uint64_t m_position = 0;
    std::uint64_t m_matchOffset = 0;
    std::uint64_t m_regionEnd = 0;
    std::uint32_t m_crc = kCrcPreset;
    bool m_recordFailure = false;
    bool m_trailerWarning = false;
    bool m_crcWarning = false;
};

int PatchRun::Fail(const std::string& reason, int result)
{
    List(reason);
    ListAndRepaint(std::string(status_text::kPatchFailed));
    return result;
}

int PatchRun::Run()
{
    WaitCursor wait(m_host);
    m_host.ClearStatusLog();
    m_region = &FontRegionFor(m_host.Mode());
    const std::string sourceName = m_host.SourceName();
    const std::string destinationName = m_host.DestinationName();

    CFileException error;
    if (!m_source.Open(sourceName, CFile::modeRead | CFile::shareDenyNone, &error))
        return Fail("Open source file: " + error.Description(), kRunStopped);

    if (!ConfirmOverwrite(destinationName))
        return kRunStopped;

    ListAndRepaint("Searching for a known pattern of " + std::to_string(m_region->signature.size()) + " bytes...");
    const std::optional<std::uint64_t> match = SearchPass();
    if (!match)
        return Fail("No data found to patch!", kRunStopped);
    m_matchOffset = *match;
    ListAndRepaint("Found pattern at offset 0x" + Hex(m_matchOffset));

    if (!m_destination.Open(destinationName, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &error))
        return Fail("Open destination file: " + error.Description(), kRunDestinationFailed);

    m_regionEnd = m_matchOffset + m_region->nominalLength;
    CheckTrailer();

    m_buffer.fill(0);
    ListAndRepaint("Starting to patch data from 0x" + Hex(m_matchOffset) + " to 0x" + Hex(m_regionEnd) + " (" +
                   std::to_string(m_region->nominalLength) + " bytes)...");
    m_source.Seek(0);
    m_position = 0;
    CopyPass();

    m_destination.Close();
    m_source.Close();

    if (m_crc != m_region->expectedCrc) {
        m_crcWarning = true;
        ListAndRepaint("WARNING --> CRC checksum of original Font Data is not as expected. Proceed with caution");
    }
    if (m_position > m_regionEnd && !m_recordFailure)
        ListVerdict();
    return kRunCompleted;
}

bool PatchRun::ConfirmOverwrite(const std::string& destination)
{
    CFileStatus status;
    if (!CFile::GetStatus(destination, status))
        return true;
    if (!m_host.AskYesNo("The Destination File '" + destination +
                         "' already exists. Do you want to overerite it?")) {
        ListAndRepaint("Destination file exists. Process ABORTED by user");
        return false;
    }
    ListAndRepaint("Destination file exists. User confirmed Overwrite");
    return true;
}

// Slides a 4,096-byte window through the source in steps of 2,048 bytes, so
// that a signature straddling a step boundary lies whole in the next window.
std::optional<std::uint64_t> PatchRun::SearchPass()
{
    const auto& signature = m_region->signature;
    m_buffer.fill(0);
    m_source.Seek(0);
    m_position = 0;
    std::uint64_t windowStart = 0;
    std::size_t count = m_source.Read(m_buffer.data(), m_buffer.size());
    for (;;) {
        m_position += count;
        if (count == 0)
            return std::nullopt;
        const std::uint8_t* found = FindPattern(signature.data(), m_buffer.data(), signature.size());
        if (found != nullptr) {
            const std::uint64_t offset = windowStart + static_cast<std::uint64_t>(found - m_buffer.data());
            // Zeros behind the end of the source never complete a signature, and
            // no later match in this window can lie wholly inside the source.
            if (offset + signature.size() <= m_position)
                return offset;
        }
        std::copy(m_buffer.begin() + kRefillSize, m_buffer.end(), m_buffer.begin());
        std::fill(m_buffer.begin() + kRefillSize, m_buffer.end(), 0);
        windowStart += kRefillSize;
        count = m_source.Read(m_buffer.data() + kRefillSize, kRefillSize);
    }
}

void PatchRun::CheckTrailer()
{
    const std::uint64_t trailerOffset = m_regionEnd + kTrailerGap;
    m_buffer.fill(0);
    m_source.Seek(trailerOffset);
    m_source.Read(m_buffer.data(), kTrailerSize);
    const bool intact = std::all_of(m_buffer.begin(), m_buffer.begin() + kTrailerSize,
                                    [](std::uint8_t byte) { return byte == kTrailerByte; });
    if (!intact) {
        m_trailerWarning = true;
        ListAndRepaint("WARNING --> Unexpected data found at 0x" + Hex(trailerOffset) + ". Proceed with caution");
    }
}

// Copies the source zone by zone: large reads up to shortly before the
// signature, single bytes up to it (so that the first font record is read from
// the match offset exactly), then one read per font record, then the tail.
void PatchRun::CopyPass()
{
    while (!m_recordFailure) {
        std::size_t count = 0;
        if (m_position + kSearchWindowSize < m_matchOffset)
            count = CopyThrough(kSearchWindowSize);
        else if (m_position < m_matchOffset)
            count = CopyThrough(1);
        else if (m_position < m_regionEnd)
            count = BlankFontRecord();
        else
            count = CopyThrough(kSearchWindowSize);
        if (count == 0)
            return;
    }
}

std::size_t PatchRun::CopyThrough(std::size_t size)
{
    const std::size_t count = m_source.Read(m_buffer.data(), size);
    m_position += count;
    if (count > 0)
        m_destination.Write(m_buffer.data(), count);
    return count;
}

std::size_t PatchRun::BlankFontRecord()
{
    const std::size_t count = m_source.Read(m_buffer.data(), kFontRecordSize);
    if (count == 0)
        return 0;
    m_position += count;
    if (count < kFontRecordSize) {
        m_recordFailure = true;
        List("Unexpected end-of-file. Output data is NOT VALID!");
        ListAndRepaint("Patch FAILED miserably! Is this a programming bug or is the source corrupted?");
    }
    m_crc = UpdateCrc(m_crc, m_host.Crc(), m_buffer.data(), count);
    m_destination.Write(m_region->blankRecord.data(), count);
    return count;
}

void PatchRun::ListVerdict()
{
    if (m_crcWarning && m_trailerWarning)
        ListAndRepaint(std::string(status_text::kVerdictTwoWarnings));
    else if (m_crcWarning || m_trailerWarning)
        ListAndRepaint(std::string(status_text::kVerdictOneWarning));
    else
        ListAndRepaint(std::string(status_text::kVerdictSuccess));
    m_host.ApplyCompletionEffect();
}

}  // namespace

int RunPatch(IPatchHost& host)
{
    return PatchRun(host).Run();
}
