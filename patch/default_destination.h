#pragma once

#include <string>

// The destination offered for a source: "x.bin.brn" gives "x.bin" (exact,
// case-sensitive match), anything else gets ".new" appended.
std::string DefaultDestinationName(const std::string& source);
