// The page's host of a patch run. The page's worker calls bramblet_run with a
// source that the browser lends read-only (WORKERFS) and a destination in
// memory (MEMFS); the status lines go back to it as they are listed.
#include <cerrno>
#include <string>

#include <emscripten.h>

#include "conclusion.h"
#include "default_destination.h"
#include "file.h"
#include "patch_run.h"

namespace {

EM_JS(void, SendStatusLine, (const char* line), { Module["onStatusLine"](UTF8ToString(line)); });
EM_JS(void, SendFileError, (const char* description), { Module["onFileError"](UTF8ToString(description)); });

// The worker hands the engine a fresh memory folder for every run, so the
// destination never exists and no overwrite question is ever asked.
class PageHost : public WindowlessPatchHost {
public:
    PageHost(FontMode mode, std::string source, std::string destination)
        : m_mode(mode), m_source(std::move(source)), m_destination(std::move(destination))
    {
    }

    FontMode Mode() const override { return m_mode; }
    std::string SourceName() const override { return m_source; }
    std::string DestinationName() const override { return m_destination; }

    void AppendStatus(const std::string& line) override { SendStatusLine(line.c_str()); }
    bool AskYesNo(const std::string&) override { return false; }

private:
    FontMode m_mode;
    std::string m_source;
    std::string m_destination;
};

// An error of the file layer left the run (reported by SendFileError): there
// is no outcome to conclude from.
constexpr int kFileError = -1;

int PageConclusion(const PatchOutcome& outcome)
{
    return static_cast<int>(ConclusionOf(outcome));
}

}  // namespace

extern "C" {

// A patch run (check == 0) or a check of `source` into `destination`, in
// single-font or multiple-fonts mode. Returns the conclusion as
// bramblet-patch's exit status (0 patched, 1 a manual check advised, 2 no
// verdict), or kFileError.
EMSCRIPTEN_KEEPALIVE int bramblet_run(int check, int multipleFonts, const char* source, const char* destination)
{
    PageHost host(multipleFonts != 0 ? FontMode::MultipleFonts : FontMode::SingleFont, source, destination);
    try {
        if (check != 0)
            return PageConclusion(CheckSource(host));
        RunPatch(host);
        return PageConclusion(host.Outcome());
    } catch (const CFileException& error) {
        SendFileError(error.Description().c_str());
        return kFileError;
    }
}

// The destination offered for `source`, by the rule of the window and of
// bramblet-patch. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* bramblet_default_destination(const char* source)
{
    static std::string name;
    name = DefaultDestinationName(source);
    return name.c_str();
}

// The error number (EIO) that the worker gives the engine for a read the
// browser refuses (the dump moved, changed or removed since it was chosen),
// and for a write out of place in the patched copy.
EMSCRIPTEN_KEEPALIVE int bramblet_io_error_number()
{
    return EIO;
}

}  // extern "C"
