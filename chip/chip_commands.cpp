#include "chip_commands.h"

#include <filesystem>

#include "file.h"
#include "stream_compare.h"

namespace {

void Patch(ChipJob& job, JobLog& log)
{
    job.Probe();
    const std::string read = job.ReadAgreeing();
    job.KeepBackup(read);
    const std::optional<std::string> patched = job.PatchCopy(read);
    if (!patched) {
        log.Line("Done: nothing was written; the chip holds a patched dump already. Its backup: " + *job.Backup());
        return;
    }
    job.RequireChipSize(*patched);
    job.WriteAndVerify(*patched);
    log.Line("Done: the chip holds the patched dump, verified byte for byte. The original is kept in " +
             *job.Backup());
}

void Read(ChipJob& job, JobLog& log, const std::string& file)
{
    CFileStatus status;
    if (CFile::GetStatus(file, status)) {
        throw ChipFailure(ChipFailure::Kind::Failed,
                          file + " exists already: bramblet-chip never replaces a file; name a new one");
    }
    job.Probe();
    job.SaveRead(job.ReadAgreeing(), file);
    log.Line("Done: " + file + " holds the chip's " + std::to_string(job.Chip().size) + " bytes, as two reads agreed.");
}

void Write(ChipJob& job, JobLog& log, const std::string& file)
{
    FileSize(file);  // an unreadable file fails before the chip is read
    job.Probe();
    job.RequireChipSize(file);
    job.KeepBackup(job.ReadAgreeing());
    job.WriteAndVerify(file);
    log.Line("Done: the chip holds " + file + ", verified byte for byte. What it held before is kept in " +
             *job.Backup());
}

void Restore(ChipJob& job, JobLog& log, const std::string& file)
{
    FileSize(file);
    job.Probe();
    job.RequireChipSize(file);
    job.WriteAndVerify(file);
    log.Line("Done: the chip holds " + file + " again, verified byte for byte.");
}

}  // namespace

void RunChipCommand(const ChipCommandLine& command, ChipJob& job, JobLog& log)
{
    switch (command.action) {
    case ChipCommandLine::Action::Patch:
        Patch(job, log);
        return;
    case ChipCommandLine::Action::Read:
        Read(job, log, command.file);
        return;
    case ChipCommandLine::Action::Write:
        Write(job, log, command.file);
        return;
    case ChipCommandLine::Action::Restore:
        Restore(job, log, command.file);
        return;
    case ChipCommandLine::Action::Probe:
        job.Probe();
        return;
    case ChipCommandLine::Action::Help:
    case ChipCommandLine::Action::Version:
        break;
    }
}

std::string RestoreCommand(const ChipCommandLine& command, const std::string& file)
{
    std::string line = "bramblet-chip restore --programmer " + ShellQuoted(command.programmer);
    if (!command.chip.empty())
        line += " --chip " + ShellQuoted(command.chip);
    if (!command.flashrom.empty())
        line += " --flashrom " + ShellQuoted(std::filesystem::absolute(command.flashrom).string());
    return line + " " + ShellQuoted(file);
}

std::string FlashromRestoreCommand(const ChipJob& job, const std::string& file)
{
    return job.Programmer().WriteCommand(file);
}
