#pragma once

#include <string>
#include <vector>

// Replaces "{src}" and "{dst}" in `text` by the full source and destination
// names, so that tables of cases can name files made at run time, and
// "{missing}" by what this platform's file layer says of a missing file.
std::string ExpandNames(std::string text, const std::string& source, const std::string& destination);
// The same for each of `texts`, such as a table's status lines or arguments.
std::vector<std::string> ExpandNames(std::vector<std::string> texts, const std::string& source,
                                     const std::string& destination);

// The other way round: the names in `text` become "{src}" and "{dst}", so
// that runs in different folders can be compared.
std::string NamesAsPlaceholders(std::string text, const std::string& source, const std::string& destination);
