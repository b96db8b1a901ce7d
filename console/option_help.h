#pragma once

#include <span>
#include <string>
#include <string_view>

// One entry of a list that --help gives (an option, a sub-command). A
// program's man page gets its lists from the same entries at build time
// (man_page.h); the entries of options come from the option table
// (options.h).
struct OptionHelp {
    std::string names;        // "-m, --multiple-fonts"
    std::string description;  // lower case, no final period
};

// The options as --help prints them: names, then the description from one
// column, wrapped within 79 columns.
std::string OptionHelpLines(std::span<const OptionHelp> options);
