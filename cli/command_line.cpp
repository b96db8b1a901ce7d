#include "command_line.h"

#include "default_destination.h"

namespace {

constexpr OptionHelp kOptionHelps[] = {
    {"-m, --multiple-fonts",
     "blank every font (142,416 bytes; photos included, their background becomes black) instead of the single "
     "stamp font (15,624 bytes)"},
    {"-y, --yes", "overwrite an existing DESTINATION without asking"},
    {"-n, --no", "never overwrite an existing DESTINATION"},
    {"--check",
     "only read SOURCE and list what a patch would: the search, where the font is, the trailer and CRC warnings, "
     "then a line of its own that starts with \"Check only:\" and says what the patch would conclude; nothing is "
     "written"},
    {"-h, --help", "show the help and exit"},
    {"--version", "show the version and exit"},
};

struct OptionState {
    CommandLine command;
    bool check = false;
    bool sawYes = false;
    bool sawNo = false;
    std::vector<std::string> operands;
};

// Applies one option; returns an error message, or an empty string.
std::string ApplyOption(OptionState& state, const std::string& name)
{
    if (name == "-m" || name == "--multiple-fonts")
        state.command.mode = FontMode::MultipleFonts;
    else if (name == "-y" || name == "--yes")
        state.sawYes = true;
    else if (name == "-n" || name == "--no")
        state.sawNo = true;
    else if (name == "--check")
        state.check = true;
    else if (name == "-h" || name == "--help")
        state.command.action = CommandLine::Action::Help;
    else if (name == "--version")
        state.command.action = CommandLine::Action::Version;
    else
        return "unrecognized option '" + name + "'";
    return {};
}

// A check names no destination and asks nothing.
std::variant<CommandLine, UsageError> Check(OptionState& state)
{
    if (state.sawYes || state.sawNo)
        return UsageError{"--check writes nothing: --yes and --no do not apply"};
    if (state.operands.size() > 1)
        return UsageError{"--check takes SOURCE only"};
    state.command.action = CommandLine::Action::Check;
    state.command.source = state.operands[0];
    return state.command;
}

}  // namespace

std::variant<CommandLine, UsageError> ParseCommandLine(const std::vector<std::string>& arguments)
{
    OptionState state;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            state.operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument.starts_with("--")) {
            if (std::string error = ApplyOption(state, argument); !error.empty())
                return UsageError{error};
        } else {
            // A cluster of short options such as -my.
            for (std::size_t i = 1; i < argument.size(); ++i) {
                if (std::string error = ApplyOption(state, std::string{'-', argument[i]}); !error.empty())
                    return UsageError{error};
            }
        }
        if (state.command.action != CommandLine::Action::Patch)
            return state.command;
    }

    if (state.operands.empty())
        return UsageError{"missing SOURCE"};
    if (state.check)
        return Check(state);
    if (state.sawYes && state.sawNo)
        return UsageError{"--yes and --no cannot be given together"};
    if (state.operands.size() > 2)
        return UsageError{"too many arguments"};

    CommandLine& command = state.command;
    command.overwrite = state.sawYes  ? CommandLine::Overwrite::Yes
                        : state.sawNo ? CommandLine::Overwrite::No
                                      : CommandLine::Overwrite::Ask;
    command.source = state.operands[0];
    command.destination =
        state.operands.size() == 2 ? state.operands[1] : DefaultDestinationName(command.source);
    return command;
}

std::span<const OptionHelp> OptionHelps()
{
    return kOptionHelps;
}

std::string UsageLine(const std::string& program)
{
    return "Usage: " + program + " [-m|--multiple-fonts] [-y|--yes | -n|--no] SOURCE [DESTINATION]\n"
           "  or:  " + program + " --check [-m|--multiple-fonts] SOURCE";
}

std::string HelpText(const std::string& program)
{
    const std::string options = OptionHelpLines(kOptionHelps);
    return UsageLine(program) + "\n"
        "Write a copy of the camera dump SOURCE in which the date/time stamp font is\n"
        "blank, and check what was replaced (trailer marker and CRC-32).\n"
        "\n" + options +
        "\n"
        "Without DESTINATION the copy is named after SOURCE: a name ending in\n"
        "\".bin.brn\" loses \".brn\", any other gets \".new\" appended.\n"
        "Without --yes or --no the overwrite question is asked on a terminal and\n"
        "answered No otherwise.\n"
        "\n"
        "Every status line of the run is printed on standard output. When SOURCE\n"
        "holds no signature but looks already patched, standard error says so.\n"
        "Exit status: 0 patched and verified; 1 patched, but a manual check is\n"
        "advised; 2 no verdict: no destination was written (see the status lines,\n"
        "or the error on standard error); 64 usage error; 74 standard output could\n"
        "not be written.\n"
        "A check exits as the patch would.\n";
}
