#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "bramblet_version.h"
#include "command_line.h"
#include "conclusion.h"
#include "console_host.h"
#include "console_program.h"
#include "windowless_run.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitNotPatched = static_cast<int>(Conclusion::NotPatched);
constexpr int kExitUsage = 64;
constexpr int kExitOutputFailed = 74;

int ExitStatus(const PatchOutcome& outcome)
{
    return static_cast<int>(ConclusionOf(outcome));
}

// After the status lines printed so far.
void PrintOnStandardError(const std::string& message)
{
    std::fflush(stdout);
    WriteText(stderr, std::string(kProgram) + ": " + message + "\n");
}

// A patch run or a check: its conclusion is the exit status.
int Run(const CommandLine& command, RunKind kind)
{
    ConsoleHost host(command, stdin, stdout, stderr);
    const WindowlessRunEnd end = RunWithoutWindow(host, kind);
    if (!end.outcome) {
        PrintOnStandardError(end.fileError);
        return kExitNotPatched;
    }
    return ExitStatus(*end.outcome);
}

// The status lines are the run's report: when they could not all be written
// (a full disk, a closed pipe), the exit status must not pretend otherwise.
int CheckStandardOutput(int status)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int error = errno;
    std::fprintf(stderr, "%s: standard output: write failed%s%s\n", kProgram, error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return kExitOutputFailed;
}

int RunCommand(int argc, char** argv)
{
    const std::vector<std::string> arguments = StartConsoleProgram(argc, argv);
    const auto parsed = ParseCommandLine(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        WriteText(stderr, UsageErrorText(kProgram, *error, UsageLine(kProgram)));
        return kExitUsage;
    }
    const auto& command = std::get<CommandLine>(parsed);
    switch (command.action) {
    case CommandLine::Action::Help:
        WriteText(stdout, HelpText(kProgram));
        return kExitSuccess;
    case CommandLine::Action::Version:
        WriteText(stdout, std::string(kProgram) + " " + BRAMBLET_VERSION + "\n");
        return kExitSuccess;
    case CommandLine::Action::Check:
        return Run(command, RunKind::Check);
    case CommandLine::Action::Patch:
        break;
    }
    return Run(command, RunKind::Patch);
}

}  // namespace

int main(int argc, char** argv)
{
    return CheckStandardOutput(RunCommand(argc, argv));
}
