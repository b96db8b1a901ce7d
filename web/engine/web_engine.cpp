// The page's host of a patch run. The page's worker calls bramblet_run with a
// source that the browser lends read-only (WORKERFS) and a destination in
// memory (MEMFS); the status lines go back to it as they are listed.
#include <cerrno>
#include <string>

#include <emscripten.h>

#include "default_destination.h"
#include "page_conclusion.h"
#include "windowless_run.h"

namespace {

EM_JS(void, SendStatusLine, (const char* line), { Module["onStatusLine"](UTF8ToString(line)); });
EM_JS(void, SendFileError, (const char* description), { Module["onFileError"](UTF8ToString(description)); });

int PageConclusion(const PatchOutcome& outcome)
{
    return static_cast<int>(ConclusionOf(outcome));
}

}  // namespace

extern "C" {

// A patch run (check == 0) or a check of `source` into `destination`, in
// single-font or multiple-fonts mode. Returns the conclusion as
// bramblet-patch's exit status (0 patched, 1 a manual check advised, 2 no
// verdict), or kPageFileError.
EMSCRIPTEN_KEEPALIVE int bramblet_run(int check, int multipleFonts, const char* source, const char* destination)
{
    // The worker hands the engine a fresh memory folder for every run, so the
    // destination never exists and no overwrite question is ever asked.
    WindowlessPatchHost host(multipleFonts != 0 ? FontMode::MultipleFonts : FontMode::SingleFont, source,
                             destination, ModeChoice::CheckBox,
                             [](const std::string& line) { SendStatusLine(line.c_str()); });
    const WindowlessRunEnd end = RunWithoutWindow(host, check != 0 ? RunKind::Check : RunKind::Patch);
    if (!end.outcome) {
        SendFileError(end.fileError.c_str());
        return kPageFileError;  // reported by SendFileError: there is no outcome to conclude from
    }
    return PageConclusion(*end.outcome);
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
