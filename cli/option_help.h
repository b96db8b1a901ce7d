#pragma once

#include <span>
#include <string>
#include <string_view>

// One option as --help lists it. A program's man page gets its option list
// from the same entries at build time (man_page.h).
struct OptionHelp {
    std::string_view names;        // "-m, --multiple-fonts"
    std::string_view description;  // lower case, no final period
};

// The options as --help prints them: names, then the description from one
// column, wrapped within 79 columns.
std::string OptionHelpLines(std::span<const OptionHelp> options);
