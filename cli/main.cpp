#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "bramblet_version.h"
#include "command_line.h"
#include "console_host.h"
#include "console_program.h"
#include "file.h"
#include "patch_run.h"
#include "status_text.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitPatched = 0;
constexpr int kExitCheckAdvised = 1;
constexpr int kExitNotPatched = 2;
constexpr int kExitUsage = 64;

constexpr const char* kProgram = "bramblet-patch";

int Patch(const CommandLine& command)
{
    ConsoleHost host(command, stdin, stdout, stderr);
    try {
        RunPatch(host);
    } catch (const CFileException& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgram, error.Description().c_str());
        return kExitNotPatched;
    }
    if (!host.VerdictGiven())
        return kExitNotPatched;
    return host.LastLine() == status_text::kVerdictSuccess ? kExitPatched : kExitCheckAdvised;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = StartConsoleProgram(argc, argv);
    const auto parsed = ParseCommandLine(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "%s: %s\n%s\nTry '%s --help' for more information.\n", kProgram,
                     error->message.c_str(), UsageLine(kProgram).c_str(), kProgram);
        return kExitUsage;
    }
    const auto& command = std::get<CommandLine>(parsed);
    switch (command.action) {
    case CommandLine::Action::Help:
        std::fputs(HelpText(kProgram).c_str(), stdout);
        return kExitSuccess;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", kProgram, BRAMBLET_VERSION);
        return kExitSuccess;
    case CommandLine::Action::Patch:
        break;
    }
    return Patch(command);
}
