#pragma once

#include <string>
#include <vector>

#include "font_region.h"
#include "patch_host.h"

// The smallest serial-flash chip a camera dump comes from.
inline constexpr std::uint64_t kSmallestChip = std::uint64_t{64} * 1024;

// Why a source may lack the signature of `mode`, from what the search saw,
// in the words of status_text: a dump of one byte value, the other mode's
// signature, a font blanked by an earlier patch, a length no whole chip has.
std::vector<std::string> DumpHints(const SearchFindings& findings, FontMode mode, ModeChoice choice);
