#pragma once

#include <cstdio>
#include <string>

#include "command_line.h"
#include "patch_host.h"

// Runs a patch or a check for the command line: status lines go to stdout,
// the overwrite question to the terminal (or is answered by --yes / --no).
class ConsoleHost : public IPatchHost {
public:
    ConsoleHost(const CommandLine& command, std::FILE* in, std::FILE* out, std::FILE* err);

    FontMode Mode() const override { return m_command.mode; }
    std::string SourceName() const override { return m_command.source; }
    std::string DestinationName() const override { return m_command.destination; }
    const CrcTable& Crc() const override { return m_crcTable; }

    void ClearStatusLog() override {}
    void AppendStatus(const std::string& line) override;
    void RepaintStatusLog() override;
    bool AskYesNo(const std::string& question) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ApplyCompletionEffect() override {}
    void ReportOutcome(const PatchOutcome& outcome) override { m_outcome = outcome; }

    const PatchOutcome& Outcome() const { return m_outcome; }

private:
    const CommandLine& m_command;
    CrcTable m_crcTable{};
    std::FILE* m_in;
    std::FILE* m_out;
    std::FILE* m_err;
    PatchOutcome m_outcome;
};
