#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "crc32.h"
#include "font_region.h"
#include "status_text.h"

// What a run's reading saw of the source besides the font it patches: what
// the hints after the run's lines say.
struct SearchFindings {
    std::uint64_t sourceLength = 0;                // where the reading reached the end of the source
    // Where the mode's signature is missing:
    std::optional<std::uint8_t> onlyByte;          // a source of this one byte value only (never empty)
    bool otherModeSignature = false;               // the other mode's signature is in the source
    std::optional<std::uint64_t> blankedFontAt;    // blank records and trailer: patched before, from here
    bool blankedInOtherMode = false;               // ... and in the other mode
    // Where it is found, behind the records a patch replaces (left as they are):
    std::optional<std::uint64_t> signatureBehindFont;           // a second signature of the mode
    std::optional<std::uint64_t> otherModeSignatureBehindFont;  // the other mode's signature

    bool operator==(const SearchFindings&) const = default;
};

// What a run concluded, as data: the status lines say the same in words.
struct PatchOutcome {
    enum class Verdict {
        None,          // no verdict line: the run stopped, or the copy is not valid
        Success,       // "Data successfully patched!"
        CheckAdvised,  // a verdict that advises a manual check
    };
    Verdict verdict = Verdict::None;
    bool noSignature = false;     // the whole source was searched, and the signature is not in it
    bool trailerWarning = false;  // the trailer marker was not where it belongs
    bool crcWarning = false;      // the replaced bytes are not the expected font
    bool endsInsideFont = false;  // the signature was found, and the source ends before the font does
    SearchFindings findings;      // what the reading saw; empty where it stopped before the end

    bool operator==(const PatchOutcome&) const = default;
};

// What a patch run needs from whoever starts it: the main dialog or the
// command-line patcher. Status lines and names are UTF-8.
class IPatchHost {
public:
    virtual ~IPatchHost() = default;

    virtual FontMode Mode() const = 0;
    virtual std::string SourceName() const = 0;
    virtual std::string DestinationName() const = 0;
    virtual const CrcTable& Crc() const = 0;

    virtual void ClearStatusLog() = 0;                        // clears and repaints at once
    virtual void AppendStatus(const std::string& line) = 0;  // adds a line, no repaint
    virtual void RepaintStatusLog() = 0;

    // Asks a Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;

    // How the user chooses the mode, which a hint may name.
    virtual ModeChoice HowModeIsChosen() const { return ModeChoice::CheckBox; }
    // Lists a hint of what the run saw beside its verdict (or of why there is
    // none), after the run's lines; a log lists it as a line of its own.
    virtual void AppendHint(const std::string& hint) { AppendStatus(status_text::Hint(hint)); }

    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // Applied once after a verdict line.
    virtual void ApplyCompletionEffect() = 0;
};

// The host of every front end without a window (bramblet-patch,
// bramblet-chip, the web page): the mode and the names it is given, each line
// handed to `listLine` as it is listed, no log to clear or repaint, no cursor,
// no completion effect. A destination is asked about only by a front end that
// can ask: this one answers No.
class WindowlessPatchHost : public IPatchHost {
public:
    using LineSink = std::function<void(const std::string& line)>;

    WindowlessPatchHost(FontMode mode, std::string source, std::string destination, ModeChoice modeChoice,
                        LineSink listLine)
        : m_mode(mode), m_source(std::move(source)), m_destination(std::move(destination)),
          m_modeChoice(modeChoice), m_listLine(std::move(listLine))
    {
        BuildCrcTable(m_crcTable);
    }

    FontMode Mode() const override { return m_mode; }
    std::string SourceName() const override { return m_source; }
    std::string DestinationName() const override { return m_destination; }
    const CrcTable& Crc() const override { return m_crcTable; }
    ModeChoice HowModeIsChosen() const override { return m_modeChoice; }

    void ClearStatusLog() override {}
    void AppendStatus(const std::string& line) override { m_listLine(line); }
    void RepaintStatusLog() override {}
    bool AskYesNo(const std::string&) override { return false; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ApplyCompletionEffect() override {}

private:
    FontMode m_mode;
    std::string m_source;
    std::string m_destination;
    ModeChoice m_modeChoice;
    LineSink m_listLine;
    CrcTable m_crcTable{};
};
