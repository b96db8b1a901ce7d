#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"

namespace {

using Action = CommandLine::Action;
using Overwrite = CommandLine::Overwrite;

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
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<UsageError>(parsed).message;
    const auto& command = std::get<CommandLine>(parsed);
    EXPECT_EQ(command.action, c.expected.action);
    EXPECT_EQ(command.mode, c.expected.mode);
    EXPECT_EQ(command.overwrite, c.expected.overwrite);
    EXPECT_EQ(command.source, c.expected.source);
    EXPECT_EQ(command.destination, c.expected.destination);
}

CommandLine Patch(FontMode mode, Overwrite overwrite, std::string source, std::string destination)
{
    return {Action::Patch, mode, overwrite, std::move(source), std::move(destination)};
}

CommandLine Only(Action action)
{
    CommandLine command;
    command.action = action;
    return command;
}

constexpr FontMode kSingle = FontMode::SingleFont;
constexpr FontMode kMultiple = FontMode::MultipleFonts;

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

INSTANTIATE_TEST_SUITE_P(
    Invalid, CommandLineErrorTest,
    testing::Values(ErrorCase{"NoSource", {}, "missing SOURCE"},
                    ErrorCase{"ThreeNames", {"a", "b", "c"}, "too many arguments"},
                    ErrorCase{"YesAndNo", {"-y", "-n", "a"}, "--yes and --no cannot be given together"},
                    ErrorCase{"UnknownLong", {"--force", "a"}, "unrecognized option '--force'"},
                    ErrorCase{"UnknownInCluster", {"-mx", "a"}, "unrecognized option '-x'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
