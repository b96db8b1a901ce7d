#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "font_region.h"

// What the user asked bramblet-patch to do.
struct CommandLine {
    enum class Action { Patch, Check, Help, Version };
    enum class Overwrite { Ask, Yes, No };

    Action action = Action::Patch;
    FontMode mode = FontMode::SingleFont;
    Overwrite overwrite = Overwrite::Ask;
    std::string source;
    std::string destination;  // already defaulted when the user gave none; empty for a check
};

struct UsageError {
    std::string message;
};

// Parses the arguments that follow the program name.
std::variant<CommandLine, UsageError> ParseCommandLine(const std::vector<std::string>& arguments);

// One option as --help lists it. The man page's option list is generated
// from the same entries at build time.
struct OptionHelp {
    std::string_view names;        // "-m, --multiple-fonts"
    std::string_view description;  // lower case, no final period
};
std::span<const OptionHelp> OptionHelps();

std::string UsageLine(const std::string& program);
std::string HelpText(const std::string& program);
