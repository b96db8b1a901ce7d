#include "engine_run.h"

#include "patch_run.h"

namespace {

// The engine's run on a read of the chip: its status lines go to the job's
// log, indented under the step.
class ChipPatchHost : public WindowlessPatchHost {
public:
    ChipPatchHost(FontMode mode, ModeChoice choice, std::string source, std::string destination, IChipJobLog& log)
        : m_mode(mode), m_choice(choice), m_source(std::move(source)), m_destination(std::move(destination)),
          m_log(log)
    {
    }
    FontMode Mode() const override { return m_mode; }
    ModeChoice HowModeIsChosen() const override { return m_choice; }
    std::string SourceName() const override { return m_source; }
    std::string DestinationName() const override { return m_destination; }
    void AppendStatus(const std::string& line) override { m_log.Line("  " + line); }
    // The copy is new in a private folder: there is nothing to overwrite.
    bool AskYesNo(const std::string&) override { return false; }

private:
    FontMode m_mode;
    ModeChoice m_choice;
    std::string m_source;
    std::string m_destination;
    IChipJobLog& m_log;
};

// A check whose lines no one reads.
class SilentCheckHost : public WindowlessPatchHost {
public:
    SilentCheckHost(FontMode mode, std::string source) : m_mode(mode), m_source(std::move(source)) {}
    FontMode Mode() const override { return m_mode; }
    std::string SourceName() const override { return m_source; }
    std::string DestinationName() const override { return {}; }
    void AppendStatus(const std::string&) override {}
    void AppendHint(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }

private:
    FontMode m_mode;
    std::string m_source;
};

}  // namespace

PatchOutcome PatchWithEngine(FontMode mode, ModeChoice choice, const std::string& source,
                             const std::string& destination, IChipJobLog& log)
{
    ChipPatchHost host(mode, choice, source, destination, log);
    RunPatch(host);
    return host.Outcome();
}

PatchOutcome CheckWithEngine(FontMode mode, const std::string& source)
{
    SilentCheckHost host(mode, source);
    return CheckSource(host);
}
