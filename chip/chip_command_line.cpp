#include "chip_command_line.h"

#include <algorithm>

#include "programmer_policy.h"

namespace {

constexpr OptionHelp kCommandHelps[] = {
    {"patch",
     "the whole job: probe the chip, read it twice, keep a backup, patch a copy, write it and read it back"},
    {"read FILE", "read the chip until two reads agree, into FILE, a new file"},
    {"write FILE",
     "keep a backup, then write FILE, which must have the chip's size and hold a camera's dump, and read it back"},
    {"restore BACKUP", "write BACKUP back and read it back; no new backup is kept, the chip being in doubt"},
    {"probe", "name the chip and its size"},
};

constexpr OptionHelp kOptionHelps[] = {
    {"-p, --programmer NAME",
     "the flashrom programmer, with its :parameters if any, for example ch341a_spi; required"},
    {"-c, --chip NAME", "the chip's flashrom name, when several chip definitions match"},
    {"-m, --multiple-fonts",
     "patch: blank every font (photos included, their background becomes black) instead of the single stamp "
     "font"},
    {"--accept-manual-check", "patch: write a copy whose patch advises a manual check"},
    {"--no-font-ok", "write, restore: write a FILE in which Bramblet finds no date-stamp font"},
    {"--backup-folder DIR",
     "keep the backup in DIR instead of the current folder; the reads are kept in a private temporary folder "
     "there until the job ends"},
    {"--flashrom PATH", "run the flashrom program PATH instead of the one on PATH"},
    {"-h, --help", "show the help and exit"},
    {"--version", "show the version and exit"},
};

struct Parse {
    ChipCommandLine command;
    std::vector<std::string> operands;
    bool patchOnlyOption = false;
    bool writeOnlyOption = false;
};

// Options that take a value: the field it goes into.
std::string* ValueField(ChipCommandLine& command, const std::string& name)
{
    if (name == "-p" || name == "--programmer")
        return &command.programmer;
    if (name == "-c" || name == "--chip")
        return &command.chip;
    if (name == "--backup-folder")
        return &command.backupFolder;
    if (name == "--flashrom")
        return &command.flashrom;
    return nullptr;
}

// Applies a flag; returns an error message, or an empty string.
std::string ApplyFlag(Parse& parse, const std::string& name)
{
    if (name == "-m" || name == "--multiple-fonts") {
        parse.command.mode = FontMode::MultipleFonts;
        parse.patchOnlyOption = true;
    } else if (name == "--accept-manual-check") {
        parse.command.acceptManualCheck = true;
        parse.patchOnlyOption = true;
    } else if (name == "--no-font-ok") {
        parse.command.noFontOk = true;
        parse.writeOnlyOption = true;
    } else if (name == "-h" || name == "--help") {
        parse.command.action = ChipCommandLine::Action::Help;
    } else if (name == "--version") {
        parse.command.action = ChipCommandLine::Action::Version;
    } else {
        return "unrecognized option '" + name + "'";
    }
    return {};
}

// Reads the options and operands; returns an error message, or an empty string.
std::string ReadArguments(Parse& parse, const std::vector<std::string>& arguments)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            parse.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value, -pvalue, or the value in the next argument.
        const bool isLong = argument.starts_with("--");
        const std::size_t equals = argument.find('=');
        const std::string name = isLong ? argument.substr(0, equals) : argument.substr(0, 2);
        if (std::string* field = ValueField(parse.command, name)) {
            if (isLong && equals != std::string::npos)
                *field = argument.substr(equals + 1);
            else if (!isLong && argument.size() > 2)
                *field = argument.substr(2);
            else if (i + 1 < arguments.size())
                *field = arguments[++i];
            else
                return "option '" + name + "' needs a value";
            continue;
        }
        if (argument.size() > 2 && !isLong)
            return "unrecognized option '" + argument + "'";
        if (std::string error = ApplyFlag(parse, argument); !error.empty())
            return error;
        if (parse.command.action == ChipCommandLine::Action::Help ||
            parse.command.action == ChipCommandLine::Action::Version)
            return {};
    }
    return {};
}

struct Command {
    std::string_view name;
    ChipCommandLine::Action action;
    bool takesFile;
};

constexpr Command kCommands[] = {
    {"patch", ChipCommandLine::Action::Patch, false},     {"read", ChipCommandLine::Action::Read, true},
    {"write", ChipCommandLine::Action::Write, true},      {"restore", ChipCommandLine::Action::Restore, true},
    {"probe", ChipCommandLine::Action::Probe, false},
};

}  // namespace

std::variant<ChipCommandLine, UsageError> ParseChipCommandLine(const std::vector<std::string>& arguments)
{
    Parse parse;
    if (std::string error = ReadArguments(parse, arguments); !error.empty())
        return UsageError{error};
    ChipCommandLine& command = parse.command;
    if (command.action == ChipCommandLine::Action::Help || command.action == ChipCommandLine::Action::Version)
        return command;
    if (parse.operands.empty())
        return UsageError{"missing command: patch, read, write, restore or probe"};
    const auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& c) { return c.name == parse.operands[0]; });
    if (known == std::end(kCommands))
        return UsageError{"unknown command '" + parse.operands[0] + "'"};
    command.action = known->action;
    const std::size_t files = parse.operands.size() - 1;
    if (known->takesFile && files == 0)
        return UsageError{std::string(known->name) + ": missing FILE"};
    if (files > (known->takesFile ? 1u : 0u))
        return UsageError{std::string(known->name) + ": too many arguments"};
    if (known->takesFile)
        command.file = parse.operands[1];
    if (parse.patchOnlyOption && command.action != ChipCommandLine::Action::Patch)
        return UsageError{"--multiple-fonts and --accept-manual-check apply to patch only"};
    if (parse.writeOnlyOption && command.action != ChipCommandLine::Action::Write &&
        command.action != ChipCommandLine::Action::Restore)
        return UsageError{"--no-font-ok applies to write and restore only"};
    if (command.programmer.empty())
        return UsageError{"missing --programmer NAME (for example --programmer ch341a_spi)"};
    if (command.backupFolder.empty())
        return UsageError{"--backup-folder needs a folder"};
    return command;
}

std::span<const OptionHelp> ChipCommandHelps()
{
    return kCommandHelps;
}

std::span<const OptionHelp> ChipOptionHelps()
{
    return kOptionHelps;
}

std::string ChipUsageLines(const std::string& program)
{
    return "Usage: " + program + " patch --programmer NAME [-m|--multiple-fonts] [OPTION]...\n"
           "  or:  " + program + " read|write|restore --programmer NAME [OPTION]... FILE\n"
           "  or:  " + program + " probe --programmer NAME [OPTION]...";
}

std::string ChipHelpText(const std::string& program)
{
    std::string allowed;
    for (std::string_view name : AllowedProgrammers())
        allowed += (allowed.empty() ? "" : ", ") + std::string(name);
    const OptionHelp programmers[] = {
        {"allowed", allowed},
        {"refused",
         "internal and linux_mtd (this computer's own firmware chip), and the cards inside the computer"},
    };
    return ChipUsageLines(program) + "\n"
        "Take the date/time stamp out of a camera through its flash chip, with\n"
        "flashrom and a programmer clipped onto the chip: probe the chip, read it\n"
        "twice, keep a backup, patch a copy, write it, and read it back.\n"
        "\n"
        "Commands:\n" + OptionHelpLines(kCommandHelps) +
        "\n"
        "Options:\n" + OptionHelpLines(kOptionHelps) +
        "\n"
        "Programmers (flashrom's -p):\n" + OptionHelpLines(programmers) +
        "\n"
        "Each step is a line on standard output with its time. The backup is named\n"
        "backup-CHIP-YYYYMMDD-HHMMSS.bin (backup-CHIP-patched-... when the chip held\n"
        "a patched dump), is read-only and is never replaced.\n"
        "When a write fails, standard error gives the command that writes the\n"
        "backup back.\n"
        "Exit status: 0 done; 1 failed, and nothing was written to the chip;\n"
        "2 failed after writing began: the chip may be in an unknown state;\n"
        "64 usage error or a refused programmer; 69 flashrom not found;\n"
        "130 interrupted (after writing began, the chip may be in an unknown state).\n";
}
