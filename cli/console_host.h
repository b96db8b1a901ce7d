#pragma once

#include <cstdio>
#include <string>

#include "command_line.h"
#include "patch_host.h"

// Runs a patch or a check for the command line: status lines go to stdout,
// the overwrite question to the terminal (or is answered by --yes / --no).
class ConsoleHost : public WindowlessPatchHost {
public:
    ConsoleHost(const CommandLine& command, std::FILE* in, std::FILE* out, std::FILE* err);

    FontMode Mode() const override { return m_command.mode; }
    std::string SourceName() const override { return m_command.source; }
    std::string DestinationName() const override { return m_command.destination; }

    void AppendStatus(const std::string& line) override;
    void RepaintStatusLog() override;
    bool AskYesNo(const std::string& question) override;

private:
    const CommandLine& m_command;
    std::FILE* m_in;
    std::FILE* m_out;
    std::FILE* m_err;
};
