#pragma once

#include "patch_run.h"

// The patch run as it was before large blocks and copies by the system: a
// 4,096-byte window slid through the source in steps of 2,048 bytes with
// FindPattern, then a copy pass in the sizes of the zone table (reads of
// 4,096 bytes up to shortly before the font, single bytes up to it, one read
// and write per font record, reads of 4,096 bytes behind it). The tests
// compare PatchSource with it: same lines, result, outcome and destination.
PatchRunEnd ReferencePatchSource(IPatchHost& host);
