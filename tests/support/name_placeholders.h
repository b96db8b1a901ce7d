#pragma once

#include <string>

// Replaces "{src}" and "{dst}" in `text` by the full source and destination
// names, so that tables of cases can name files made at run time, and
// "{missing}" by what this platform's file layer says of a missing file.
std::string ExpandNames(std::string text, const std::string& source, const std::string& destination);
