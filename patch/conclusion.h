#pragma once

#include "patch_host.h"

// What a patch run or a check concluded, in one number: bramblet-patch's exit
// status, and the conclusion the page shows.
enum class Conclusion : int {
    Patched = 0,       // "Data successfully patched!", or a check that says a patch would succeed
    CheckAdvised = 1,  // a verdict that advises a manual check
    NotPatched = 2,    // no verdict line: nothing to flash
};

Conclusion ConclusionOf(const PatchOutcome& outcome);
