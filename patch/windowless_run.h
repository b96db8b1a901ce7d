#pragma once

#include <optional>
#include <string>

#include "patch_host.h"

// A patch run or a check as a front end without a window starts it.
enum class RunKind { Patch, Check };

// How such a run ended: its outcome, or, when an error of the file layer left
// it, that error's description and no outcome.
struct WindowlessRunEnd {
    std::optional<PatchOutcome> outcome;
    std::string fileError;
};

// Runs PatchSource or CheckSource with `host` and catches the file error that
// may leave it: what bramblet-patch, bramblet-chip and the page all do.
WindowlessRunEnd RunWithoutWindow(IPatchHost& host, RunKind kind);
