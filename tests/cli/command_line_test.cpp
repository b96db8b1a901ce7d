#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"

namespace {

using Action = CommandLine::Action;
using Overwrite = CommandLine::Overwrite;

// The name becomes the suffix of the test's name, so it must be unique in its table and made of
// letters, digits or underscores. The arguments leave out the program's own name.
struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    CommandLine expected;
};

class CommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineTest, Parses)
{
    const ParseCase& c = GetParam();
    const auto parsed = ParseCommandLine(c.arguments);
    // The message after << is evaluated only on failure, when the variant holds the UsageError, so
    // that std::get does not throw. The assertion has to end the test, or the next std::get would.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<UsageError>(parsed).message;
    const auto& command = std::get<CommandLine>(parsed);
    EXPECT_EQ(command.action, c.expected.action);
    EXPECT_EQ(command.mode, c.expected.mode);
    EXPECT_EQ(command.overwrite, c.expected.overwrite);
    EXPECT_EQ(command.source, c.expected.source);
    EXPECT_EQ(command.destination, c.expected.destination);
}

// Expected result of a patch run. The destination is always given in full, also where the parser
// derives it, as "cam.bin.new" from "cam.bin".
CommandLine Patch(FontMode mode, Overwrite overwrite, std::string source, std::string destination)
{
    return {Action::Patch, mode, overwrite, std::move(source), std::move(destination)};
}

// Leaves all other fields at their defaults, so the row {"a.bin", "--help"} also requires that the
// operand is not kept.
CommandLine Only(Action action)
{
    CommandLine command;
    command.action = action;
    return command;
}

constexpr FontMode kSingle = FontMode::SingleFont;
constexpr FontMode kMultiple = FontMode::MultipleFonts;

// Among the rules held here: "-mn" is read as -m and -n, options may follow operands, and after
// "--" the text "-m.bin" is a name. A check leaves the destination empty, and --help after --check
// needs no source.
INSTANTIATE_TEST_SUITE_P(
    Valid, CommandLineTest,
    testing::Values(
        ParseCase{"SourceOnly", {"cam.bin"}, Patch(kSingle, Overwrite::Ask, "cam.bin", "cam.bin.new")},
        ParseCase{"BrnSource", {"cam.bin.brn"}, Patch(kSingle, Overwrite::Ask, "cam.bin.brn", "cam.bin")},
        ParseCase{"BothNames", {"a.bin", "b.bin"}, Patch(kSingle, Overwrite::Ask, "a.bin", "b.bin")},
        ParseCase{"LongOptions", {"--multiple-fonts", "--yes", "a.bin"},
                  Patch(kMultiple, Overwrite::Yes, "a.bin", "a.bin.new")},
        ParseCase{"ShortCluster", {"-mn", "a.bin", "b.bin"}, Patch(kMultiple, Overwrite::No, "a.bin", "b.bin")},
        ParseCase{"OptionAfterOperand", {"a.bin", "-y"}, Patch(kSingle, Overwrite::Yes, "a.bin", "a.bin.new")},
        ParseCase{"DoubleDashEndsOptions", {"--", "-m.bin"}, Patch(kSingle, Overwrite::Ask, "-m.bin", "-m.bin.new")},
        ParseCase{"Check", {"--check", "-m", "a.bin"}, {Action::Check, kMultiple, Overwrite::Ask, "a.bin", ""}},
        ParseCase{"HelpAfterCheck", {"--check", "--help"}, Only(Action::Help)},
        ParseCase{"Help", {"a.bin", "--help"}, Only(Action::Help)},
        ParseCase{"Version", {"--version"}, Only(Action::Version)}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

class CommandLineErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineErrorTest, IsAUsageError)
{
    const auto parsed = ParseCommandLine(GetParam().arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(std::get<UsageError>(parsed).message, GetParam().message);
}

// The messages name the offending part: for "-mx" that is '-x', since -m is known. The check
// conflicts are tried with the options in either order.
INSTANTIATE_TEST_SUITE_P(
    Invalid, CommandLineErrorTest,
    testing::Values(ErrorCase{"NoSource", {}, "missing SOURCE"},
                    ErrorCase{"ThreeNames", {"a", "b", "c"}, "too many arguments"},
                    ErrorCase{"YesAndNo", {"-y", "-n", "a"}, "--yes and --no cannot be given together"},
                    ErrorCase{"UnknownLong", {"--force", "a"}, "unrecognized option '--force'"},
                    ErrorCase{"UnknownInCluster", {"-mx", "a"}, "unrecognized option '-x'"},
                    ErrorCase{"CheckWithoutSource", {"--check"}, "missing SOURCE"},
                    ErrorCase{"CheckWithDestination", {"--check", "a", "b"}, "--check takes SOURCE only"},
                    ErrorCase{"CheckWithYes", {"--check", "-y", "a"}, "--check writes nothing: --yes and --no do not apply"},
                    ErrorCase{"CheckWithNo", {"--no", "--check", "a"}, "--check writes nothing: --yes and --no do not apply"}),
    [](const auto& info) { return std::string(info.param.name); });

// The help lists every option, each once, wrapped within the width of a
// terminal (the usage lines aside).
TEST(HelpText, ListsEveryOptionWithinEightyColumns)
{
    // The help starts with the usage line and its newline; cutting off that many characters leaves
    // the part whose width is checked.
    const std::string usage = UsageLine("bramblet-patch") + "\n";
    const std::string help = HelpText("bramblet-patch").substr(usage.size());
    for (const OptionHelp& option : OptionHelps()) {
        const std::string names(option.names);
        // The two spaces on each side keep an option's names from matching inside a longer name or
        // in running text.
        const std::size_t at = help.find("  " + names + "  ");
        EXPECT_NE(at, std::string::npos) << names;
        // The second search starts one past the first hit. If there was none, npos + 1 is 0 and
        // the whole text is searched again, with the same result.
        EXPECT_EQ(help.find("  " + names + "  ", at + 1), std::string::npos) << names;
    }
    std::size_t lineStart = 0;
    for (std::size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', lineStart)) {
        // The length excludes the newline, so a line may fill 79 of the 80 columns.
        EXPECT_LE(end - lineStart, 79u) << help.substr(lineStart, end - lineStart);
        lineStart = end + 1;
    }
    // The phrase must stand unbroken on one line; wrapping the text differently makes this fail.
    EXPECT_NE(help.find("only read SOURCE and list what a patch would"), std::string::npos);
}

// Standard error carries every kind of hint, not only the already patched
// dump; the help says which, as one text without its line breaks.
TEST(HelpText, NamesEveryKindOfHintOnStandardError)
{
    std::string help = HelpText("bramblet-patch");
    std::replace(help.begin(), help.end(), '\n', ' ');
    for (const char* kind : {"one byte value only", "the other mode's signature", "already patched",
                             "a length no whole chip has", "after a verdict", "must not be flashed",
                             "signatures left behind the font"}) {
        EXPECT_NE(help.find(kind), std::string::npos) << kind;
    }
}

}  // namespace
