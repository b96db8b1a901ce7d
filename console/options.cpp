#include "options.h"

#include <algorithm>
#include <optional>

namespace {

const Option* ShortOption(std::span<const Option> table, char name)
{
    const auto found = std::find_if(table.begin(), table.end(), [&](const Option& o) { return o.shortName == name; });
    return found == table.end() ? nullptr : &*found;
}

const Option* LongOption(std::span<const Option> table, std::string_view name)
{
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const Option& o) { return !o.longName.empty() && o.longName == name; });
    return found == table.end() ? nullptr : &*found;
}

UsageError Unrecognized(const std::string& name)
{
    return {"unrecognized option '" + name + "'", {}};
}

UsageError NeedsAValue(const std::string& name)
{
    return {"option '" + name + "' needs a value", {}};
}

// The arguments, read once from the first to the last or to an option that
// ends parsing.
class Reader {
public:
    Reader(std::span<const Option> table, const std::vector<std::string>& arguments)
        : m_table(table), m_arguments(arguments)
    {
    }

    std::variant<ParsedArguments, UsageError> Read();

private:
    // Each returns an error, or nothing; sets m_ended when an option ends parsing.
    std::optional<UsageError> ReadLong(const std::string& argument);
    std::optional<UsageError> ReadCluster(const std::string& argument);
    void Take(const Option& option, std::string value = {})
    {
        m_parsed.options.push_back({option.key, std::move(value)});
        m_ended = option.endsParsing;
    }

    std::span<const Option> m_table;
    const std::vector<std::string>& m_arguments;
    std::size_t m_next = 0;
    ParsedArguments m_parsed;
    bool m_ended = false;
};

std::variant<ParsedArguments, UsageError> Reader::Read()
{
    bool optionsEnded = false;
    while (m_next < m_arguments.size() && !m_ended) {
        const std::string& argument = m_arguments[m_next++];
        std::optional<UsageError> error;
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-')
            m_parsed.operands.push_back(argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument.starts_with("--"))
            error = ReadLong(argument);
        else
            error = ReadCluster(argument);
        if (error)
            return *error;
    }
    return m_parsed;
}

std::optional<UsageError> Reader::ReadLong(const std::string& argument)
{
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const Option* option = LongOption(m_table, std::string_view(name).substr(2));
    if (option == nullptr)
        return Unrecognized(name);
    if (option->valueName.empty()) {
        if (equals != std::string::npos)
            return UsageError{"option '" + name + "' takes no value", {}};
        Take(*option);
    } else if (equals != std::string::npos) {
        Take(*option, argument.substr(equals + 1));
    } else if (m_next < m_arguments.size()) {
        Take(*option, m_arguments[m_next++]);
    } else {
        return NeedsAValue(name);
    }
    return std::nullopt;
}

std::optional<UsageError> Reader::ReadCluster(const std::string& argument)
{
    for (std::size_t i = 1; i < argument.size() && !m_ended; ++i) {
        const std::string name{'-', argument[i]};
        const Option* option = ShortOption(m_table, argument[i]);
        if (option == nullptr) {
            // Most often a file name that begins with "-".
            UsageError error = Unrecognized(name);
            error.advice = "if " + argument + " is a file name, put -- before it: -- " + argument;
            return error;
        }
        if (option->valueName.empty()) {
            Take(*option);
            continue;
        }
        if (i + 1 < argument.size())
            Take(*option, argument.substr(i + 1));
        else if (m_next < m_arguments.size())
            Take(*option, m_arguments[m_next++]);
        else
            return NeedsAValue(name);
        break;
    }
    return std::nullopt;
}

}  // namespace

std::variant<ParsedArguments, UsageError> ParseArguments(std::span<const Option> table,
                                                         const std::vector<std::string>& arguments)
{
    return Reader(table, arguments).Read();
}

std::string UsageErrorText(const std::string& program, const UsageError& error, const std::string& usageLines)
{
    std::string text = program + ": " + error.message + "\n";
    if (!error.advice.empty())
        text += program + ": " + error.advice + "\n";
    return text + usageLines + "\nTry '" + program + " --help' for more information.\n";
}

std::vector<OptionHelp> HelpsOf(std::span<const Option> table)
{
    std::vector<OptionHelp> helps;
    for (const Option& option : table) {
        std::string names;
        if (option.shortName != '\0')
            names = std::string{'-', option.shortName};
        if (!option.longName.empty())
            names += (names.empty() ? "--" : ", --") + std::string(option.longName);
        if (!option.valueName.empty())
            names += " " + std::string(option.valueName);
        helps.push_back({names, option.description});
    }
    return helps;
}

std::string UsageName(std::span<const Option> table, int key, bool longOnly)
{
    const auto option = std::find_if(table.begin(), table.end(), [&](const Option& o) { return o.key == key; });
    if (option == table.end())
        return {};
    std::string name;
    if (option->shortName != '\0' && !longOnly)
        name = std::string{'-', option->shortName};
    if (!option->longName.empty())
        name += (name.empty() ? "--" : "|--") + std::string(option->longName);
    if (!option->valueName.empty())
        name += " " + std::string(option->valueName);
    return name;
}

std::string WithThousandsSeparators(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}
