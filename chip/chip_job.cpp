#include "chip_job.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "child_process.h"
#include "patch_host.h"
#include "patch_run.h"
#include "status_text.h"
#include "stream_compare.h"

namespace {

std::string Hex(std::uint64_t value)
{
    return "0x" + status_text::Hex(value);
}

// The engine's run on a read of the chip: its status lines go to the job's
// log, indented under the step.
class ChipPatchHost : public WindowlessPatchHost {
public:
    ChipPatchHost(FontMode mode, std::string source, std::string destination, JobLog& log)
        : m_mode(mode), m_source(std::move(source)), m_destination(std::move(destination)), m_log(log)
    {
    }
    FontMode Mode() const override { return m_mode; }
    ModeChoice HowModeIsChosen() const override { return ModeChoice::Option; }
    std::string SourceName() const override { return m_source; }
    std::string DestinationName() const override { return m_destination; }
    void AppendStatus(const std::string& line) override { m_log.Line("  " + line); }
    // The copy is new in a private folder: there is nothing to overwrite.
    bool AskYesNo(const std::string&) override { return false; }

private:
    FontMode m_mode;
    std::string m_source;
    std::string m_destination;
    JobLog& m_log;
};

// "W25Q128.V" as it may stand in a file name.
std::string FileNamePart(const std::string& text)
{
    std::string part;
    for (char c : text)
        part += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ? c : '_';
    return part.empty() ? "chip" : part;
}

std::string LocalTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

void JobLog::Line(const std::string& line)
{
    std::fputs((line + "\n").c_str(), m_out);
    std::fflush(m_out);
}

void JobLog::Step(const std::string& line)
{
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - m_start;
    char time[32];
    std::snprintf(time, sizeof time, " (%.1f s)", seconds.count());
    Line(line + time);
}

ChipJob::ChipJob(const ChipSettings& settings, JobLog& log)
    : m_settings(settings), m_log(log), m_work(settings.backupFolder),
      m_flashrom(settings.flashrom, settings.programmer, settings.chip, m_work.File("flashrom.log"))
{
}

Flashrom::Run ChipJob::RunFlashrom(FlashromOperation operation, const std::string& file)
{
    // A read or a write (the probe has its own step); only an explicit write writes.
    const Flashrom::Run run = operation == FlashromOperation::Write ? m_flashrom.Write(file) : m_flashrom.Read(file);
    if (operation == FlashromOperation::Write && run.exit.startError == 0)
        m_writeBegun = true;
    if (InterruptWatch::Requested())
        throw ChipFailure(ChipFailure::Kind::Interrupted, "interrupted", run.output);
    if (!run.Succeeded())
        throw ChipFailure(ChipFailure::Kind::Failed, FlashromFailure(run.exit, operation), run.output);
    return run;
}

void ChipJob::Probe()
{
    m_log.Start();
    const Flashrom::Run run = m_flashrom.Probe();
    if (InterruptWatch::Requested())
        throw ChipFailure(ChipFailure::Kind::Interrupted, "interrupted", run.output);
    const std::vector<ProbedChip> chips = FoundChips(run.output);
    if (chips.size() > 1) {
        std::string names;
        for (const ProbedChip& chip : chips)
            names += (names.empty() ? "\"" : ", \"") + chip.name + "\"";
        throw ChipFailure(ChipFailure::Kind::Failed,
                          "several chip definitions match (" + names + "): name the one printed on the chip "
                          "with --chip NAME",
                          run.output);
    }
    if (!run.Succeeded() || chips.empty()) {
        const std::string why = run.Succeeded() ? "flashrom found no chip" : FlashromFailure(run.exit, FlashromOperation::Probe);
        throw ChipFailure(ChipFailure::Kind::Failed,
                          why + "; check that the clip sits on the chip with its red wire on pin 1 (the dot) and that "
                          "the programmer is plugged in",
                          run.output);
    }
    m_chip = chips.front();
    m_log.Step("Probe: " + m_chip.vendor + " " + m_chip.name + ", " + std::to_string(m_chip.size) + " bytes, on " +
               std::string(m_flashrom.Programmer()));
}

std::string ChipJob::ReadOnce(int number)
{
    const std::string file = m_work.File("read-" + std::to_string(number) + ".bin");
    RunFlashrom(FlashromOperation::Read, file);
    return file;
}

std::string ChipJob::ReadAgreeing()
{
    m_log.Start();
    const std::string first = ReadOnce(1);
    if (const auto byte = UniformByte(first); byte && (*byte == 0xFF || *byte == 0x00)) {
        char value[5];
        std::snprintf(value, sizeof value, "0x%02X", *byte);
        throw ChipFailure(ChipFailure::Kind::Failed,
                          "the chip reads as empty (every byte is " + std::string(value) + "): check the clip");
    }
    m_log.Step("Read 1: " + std::to_string(FileSize(first)) + " bytes");
    m_log.Start();
    const std::string second = ReadOnce(2);
    const std::optional<std::uint64_t> difference = FirstDifference(first, second);
    if (!difference) {
        std::filesystem::remove(second);
        m_log.Step("Read 2: equal to read 1");
        return first;
    }
    m_log.Step("Read 2: differs from read 1 at offset " + Hex(*difference) + "; reading a third time");
    m_log.Start();
    const std::string third = ReadOnce(3);
    for (const std::string* agreeing : {&first, &second}) {
        if (!FirstDifference(*agreeing, third)) {
            m_log.Step(std::string("Read 3: equal to read ") + (agreeing == &first ? "1" : "2"));
            return *agreeing;
        }
    }
    throw ChipFailure(ChipFailure::Kind::Failed,
                      "three reads of the chip all differ: the clip does not hold the chip well; re-seat it and run "
                      "again");
}

void ChipJob::KeepBackup(const std::string& read)
{
    m_log.Start();
    const std::string stem = (std::filesystem::path(m_settings.backupFolder) /
                              ("backup-" + FileNamePart(m_chip.name) + "-" + LocalTime("%Y%m%d-%H%M%S")))
                                 .string();
    std::string name = stem + ".bin";
    for (int unique = 2; !CopyToNewFile(read, name, 0444); ++unique)
        name = stem + "-" + std::to_string(unique) + ".bin";
    m_backup = name;
    m_log.Step("Backup: " + name + ", read-only, flushed to the device");
}

void ChipJob::SaveRead(const std::string& read, const std::string& target)
{
    m_log.Start();
    if (!CopyToNewFile(read, target, 0644)) {
        throw ChipFailure(ChipFailure::Kind::Failed,
                          target + " exists already: bramblet-chip never replaces a file; name a new one");
    }
    m_log.Step("Saved: " + target);
}

std::optional<std::string> ChipJob::PatchCopy(const std::string& read)
{
    m_log.Start();
    m_log.Line("Patch a copy:");
    const std::string patched = m_work.File("patched.bin");
    ChipPatchHost host(m_settings.mode, read, patched, m_log);
    RunPatch(host);
    const PatchOutcome& outcome = host.Outcome();
    switch (outcome.verdict) {
    case PatchOutcome::Verdict::Success:
        m_log.Step("Patched copy: ready to write");
        return patched;
    case PatchOutcome::Verdict::CheckAdvised:
        if (!m_settings.acceptManualCheck) {
            throw ChipFailure(ChipFailure::Kind::Failed,
                              "the patch advises a manual check (see the warnings above), so nothing was written; "
                              "look at the backup with bramblet-patch --check, and run again with "
                              "--accept-manual-check to write the patch anyway");
        }
        m_log.Step("Patched copy: ready to write, its warnings accepted with --accept-manual-check");
        return patched;
    case PatchOutcome::Verdict::None:
        break;
    }
    if (outcome.noSignature) {
        if (const auto blanked = outcome.findings.blankedFontAt) {
            m_log.Step("Patched copy: none, the chip holds a patched dump already (blank font records from offset " +
                       Hex(*blanked) + ")");
            return std::nullopt;
        }
        throw ChipFailure(ChipFailure::Kind::Failed,
                          "the chip holds no date-stamp font that Bramblet knows: there is nothing to patch");
    }
    throw ChipFailure(ChipFailure::Kind::Failed, "the patch failed (see the lines above)");
}

void ChipJob::RequireChipSize(const std::string& file)
{
    const std::uint64_t size = FileSize(file);
    if (size != m_chip.size) {
        throw ChipFailure(ChipFailure::Kind::Failed, file + " holds " + std::to_string(size) + " bytes, the chip (" +
                                                         m_chip.name + ") " + std::to_string(m_chip.size) +
                                                         " bytes: it is not a dump of this chip");
    }
}

void ChipJob::WriteAndVerify(const std::string& file)
{
    m_log.Start();
    const Flashrom::Run run = RunFlashrom(FlashromOperation::Write, file);
    m_log.Step(run.output.find("Chip content is identical") != std::string::npos
                   ? "Write: the chip held these bytes already; flashrom changed nothing"
                   : "Write: flashrom wrote the sectors that differ and verified them");
    m_log.Start();
    const std::string back = m_work.File("read-back.bin");
    RunFlashrom(FlashromOperation::Read, back);
    if (const auto difference = FirstDifference(file, back)) {
        throw ChipFailure(ChipFailure::Kind::Failed,
                          "the chip reads back different from what was written, first at offset " + Hex(*difference));
    }
    std::filesystem::remove(back);
    m_log.Step("Read back: equal to what was written, byte for byte");
}
