// bramblet-chip: from a camera's flash chip to the same chip without the date
// stamp, through flashrom. The sub-commands are in chip_commands.cpp, the
// steps in chip_job.cpp.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bramblet_version.h"
#include "chip_command_line.h"
#include "chip_commands.h"
#include "chip_job.h"
#include "child_process.h"
#include "console_program.h"
#include "file.h"
#include "flashrom.h"
#include "programmer_policy.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitNothingWritten = 1;
constexpr int kExitChipInDoubt = 2;
constexpr int kExitUsage = 64;
constexpr int kExitNoFlashrom = 69;
constexpr int kExitInterrupted = 130;

constexpr const char* kProgram = "bramblet-chip";

void PrintError(const std::string& message)
{
    std::fflush(stdout);
    WriteText(stderr, std::string(kProgram) + ": " + message + "\n");
}

int UsageFailure(const UsageError& error)
{
    std::fflush(stdout);
    WriteText(stderr, UsageErrorText(kProgram, error, ChipUsageLines(kProgram)));
    return kExitUsage;
}

// flashrom's own words, when it was flashrom that failed.
void PrintFlashromOutput(const std::string& output)
{
    if (output.empty())
        return;
    std::string text = "flashrom's output:\n";
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        text += "  | " + output.substr(start, end - start) + "\n";
        start = end + 1;
    }
    WriteText(stderr, text);
}

// After a failure once writing had begun: the chip is in doubt, and the file
// to write back is the backup, or for a restore, the file being restored.
void PrintRestoreAdvice(const ChipCommandLine& command, const ChipJob& job)
{
    const std::string file = job.Backup() ? *job.Backup() : command.file;
    WriteText(stderr, "The chip may be in an unknown state: leave the clip on and write the original back.\n"
                      "Write " + file + " back with:\n"
                      "  " + RestoreCommand(command, file) + "\n"
                      "or with flashrom alone:\n"
                      "  " + FlashromRestoreCommand(job, file) + "\n");
}

int ReportFailure(const ChipCommandLine& command, const ChipJob& job, const std::string& message,
                  const std::string& flashromOutput, bool interrupted)
{
    PrintError(message);
    PrintFlashromOutput(flashromOutput);
    if (job.WriteBegun()) {
        PrintRestoreAdvice(command, job);
    } else {
        WriteText(stderr, "Nothing was written to the chip.\n");
        if (job.Backup())
            WriteText(stderr, "The backup is kept in " + *job.Backup() + "\n");
    }
    if (interrupted)
        return kExitInterrupted;
    return job.WriteBegun() ? kExitChipInDoubt : kExitNothingWritten;
}

std::string Absolute(const std::string& name)
{
    return std::filesystem::absolute(name).lexically_normal().string();
}

int RunJob(ChipCommandLine command, const std::string& flashrom)
{
    // Absolute names: none can be taken for an option of flashrom, and the
    // restore command works from any folder.
    if (!command.file.empty())
        command.file = Absolute(command.file);
    ChipSettings settings{flashrom,
                          command.programmer,
                          command.chip,
                          Absolute(command.backupFolder),
                          command.mode,
                          command.acceptManualCheck};
    InterruptWatch interrupts;
    JobLog log(stdout);
    std::optional<ChipJob> job;
    try {
        job.emplace(settings, log);
    } catch (const CFileException& error) {
        PrintError(error.Description());
        return kExitNothingWritten;
    }
    try {
        RunChipCommand(command, *job, log);
    } catch (const ChipFailure& failure) {
        return ReportFailure(command, *job, failure.Message(), failure.FlashromOutput(),
                             failure.GetKind() == ChipFailure::Kind::Interrupted);
    } catch (const CFileException& error) {
        return ReportFailure(command, *job, error.Description(), {}, InterruptWatch::Requested());
    }
    return kExitDone;
}

int RunCommand(int argc, char** argv)
{
    const auto parsed = ParseChipCommandLine(StartConsoleProgram(argc, argv));
    if (const auto* error = std::get_if<UsageError>(&parsed))
        return UsageFailure(*error);
    const auto& command = std::get<ChipCommandLine>(parsed);
    if (command.action == ChipCommandLine::Action::Help) {
        WriteText(stdout, ChipHelpText(kProgram));
        return kExitDone;
    }
    if (command.action == ChipCommandLine::Action::Version) {
        WriteText(stdout, std::string(kProgram) + " " + BRAMBLET_VERSION + "\n");
        return kExitDone;
    }
    if (const auto refusal = ProgrammerRefusal(command.programmer))
        return UsageFailure(UsageError{*refusal, {}});
    const std::optional<std::string> flashrom = FindFlashrom(command.flashrom, FlashromFolders());
    if (!flashrom) {
        PrintError(command.flashrom.empty()
                       ? "flashrom is not installed: install the Debian package \"flashrom\" (sudo apt install "
                         "flashrom), or name the program with --flashrom PATH"
                       : "no flashrom program at " + command.flashrom + " (--flashrom)");
        return kExitNoFlashrom;
    }
    return RunJob(command, *flashrom);
}

}  // namespace

int main(int argc, char** argv)
{
    const int status = RunCommand(argc, argv);
    std::fflush(stdout);
    return status;
}
