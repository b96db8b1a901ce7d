#pragma once

#include <string>

#include "crc32.h"
#include "font_region.h"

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

    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // Applied once after a verdict line.
    virtual void ApplyCompletionEffect() = 0;
};
