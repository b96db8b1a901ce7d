#pragma once

#include <string>
#include <vector>

#include "patch_host.h"

// A host that answers the overwrite question as told and records every call,
// in order, as a short text: "begin-wait", "clear", "mode", "source",
// "destination", "ask: <question>", "list: <line>", "repaint", "completion",
// "end-wait".
class RecordingHost : public IPatchHost {
public:
    RecordingHost(FontMode mode, std::string source, std::string destination, bool answerYes = false);

    FontMode Mode() const override;
    std::string SourceName() const override;
    std::string DestinationName() const override;
    const CrcTable& Crc() const override { return m_crcTable; }

    void ClearStatusLog() override;
    void AppendStatus(const std::string& line) override;
    void RepaintStatusLog() override { m_calls.push_back("repaint"); }
    bool AskYesNo(const std::string& question) override;
    void BeginWaitCursor() override { m_calls.push_back("begin-wait"); }
    void EndWaitCursor() override { m_calls.push_back("end-wait"); }
    void ApplyCompletionEffect() override { m_calls.push_back("completion"); }

    const std::vector<std::string>& Calls() const { return m_calls; }
    // The status log as it stands: the lines listed since the last clear.
    const std::vector<std::string>& Lines() const { return m_lines; }
    const std::vector<std::string>& Questions() const { return m_questions; }

private:
    FontMode m_mode;
    std::string m_source;
    std::string m_destination;
    bool m_answerYes;
    CrcTable m_crcTable{};
    // Reading a name is part of the calling order, hence mutable.
    mutable std::vector<std::string> m_calls;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_questions;
};

// Checks the order every run must keep towards its host: wait cursor first and
// last, the log cleared, mode and names read, at most one question, and the
// completion effect only right after a verdict line.
void ExpectHostCallOrder(const RecordingHost& host);
