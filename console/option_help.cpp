#include "option_help.h"

#include <algorithm>
#include <sstream>

namespace {

// Where the descriptions start in --help, and how wide its lines may get.
constexpr std::size_t kDescriptionColumn = 24;
constexpr std::size_t kHelpWidth = 79;

// "  -m, --multiple-fonts  blank every font ...", wrapped.
std::string OptionLines(const OptionHelp& option)
{
    std::string line = (option.names.starts_with("--") ? "      " : "  ") + std::string(option.names);
    std::string lines;
    // Names that reach the column get a line of their own.
    if (line.size() + 1 >= kDescriptionColumn) {
        lines = line + '\n';
        line.clear();
    }
    std::istringstream words{std::string(option.description)};
    for (std::string word; words >> word;) {
        if (line.size() > kDescriptionColumn && line.size() + 1 + word.size() > kHelpWidth) {
            lines += line + '\n';
            line.clear();
        }
        line.resize(std::max(line.size() + 1, kDescriptionColumn), ' ');
        line += word;
    }
    return lines + line + '\n';
}

}  // namespace

std::string OptionHelpLines(std::span<const OptionHelp> options)
{
    std::string lines;
    for (const OptionHelp& option : options)
        lines += OptionLines(option);
    return lines;
}
