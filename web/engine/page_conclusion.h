#pragma once

#include "conclusion.h"

// What bramblet_run gives the page's worker: the conclusion of the run or the
// check (Conclusion, bramblet-patch's exit status), or this number when an
// error of the file layer left the run.
inline constexpr int kPageFileError = -1;
