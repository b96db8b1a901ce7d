#include "man_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Hyphens of option names as roff's minus signs.
std::string Minus(std::string_view name)
{
    std::string text;
    for (char c : name)
        text += c == '-' ? std::string("\\-") : std::string(1, c);
    return text;
}

// A word of a description, with the program's operands in italics and option
// names in bold.
std::string RoffWord(const std::string& word, std::span<const std::string_view> operands)
{
    const std::size_t first = word.find_first_not_of("(\"");
    const std::size_t last = word.find_last_not_of(").,;:\"");
    if (first == std::string::npos || last == std::string::npos || last < first)
        return word;
    const std::string core = word.substr(first, last - first + 1);
    std::string font;
    if (std::find(operands.begin(), operands.end(), core) != operands.end())
        font = "\\fI" + core + "\\fR";
    else if (core.starts_with("-"))
        font = "\\fB" + Minus(core) + "\\fR";
    else
        return word;
    return word.substr(0, first) + font + word.substr(last + 1);
}

// ".TP", the names in bold, the description as a sentence.
std::string RoffOption(const OptionHelp& option, std::span<const std::string_view> operands)
{
    std::string roff = ".TP\n";
    const std::size_t comma = option.names.find(", ");
    if (comma == std::string::npos)
        roff += ".B " + Minus(option.names) + "\n";
    else
        roff += ".BR " + Minus(option.names.substr(0, comma)) + " \", \" \"" + Minus(option.names.substr(comma + 2)) +
                "\"\n";
    std::istringstream words{std::string(option.description)};
    std::string sentence;
    for (std::string word; words >> word;)
        sentence += (sentence.empty() ? "" : " ") + RoffWord(word, operands);
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    return roff + sentence + ".\n";
}

}  // namespace

int WriteManPage(int argc, char** argv, std::span<const ManPageList> lists, std::span<const std::string_view> operands)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE PAGE\n", argv[0]);
        return 64;
    }
    std::ifstream in(argv[1]);
    std::ofstream out(argv[2], std::ios::trunc);
    std::size_t placed = 0;
    for (std::string line; std::getline(in, line);) {
        const auto list = std::find_if(lists.begin(), lists.end(),
                                       [&](const ManPageList& candidate) { return candidate.placeholder == line; });
        if (list == lists.end()) {
            out << line << '\n';
            continue;
        }
        for (const OptionHelp& entry : list->entries)
            out << RoffOption(entry, operands);
        ++placed;
    }
    if (!in.eof() || !out || placed != lists.size()) {
        std::fprintf(stderr, "%s: cannot make %s from %s (%zu of %zu placeholder lines found)\n", argv[0], argv[2],
                     argv[1], placed, lists.size());
        return 1;
    }
    return 0;
}
