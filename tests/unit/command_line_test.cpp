/*
 * Checks how the arguments are sorted into options, positional arguments and a first unknown
 * option. A word with two dashes must be a known option, while an unknown word with one dash stays
 * positional, so that negative numbers and a lone dash get through. A bare double dash ends this
 * sorting.
 */
#include "run_control/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using stepavg::parse_command_line;

stepavg::command_line parsed(const std::vector<const char*>& arguments) { return parse_command_line(arguments); }

// Copied into strings so that the lists are compared by their text.
std::vector<std::string> positional_of(const stepavg::command_line& line) {
    return {line.positional.begin(), line.positional.end()};
}

TEST(CommandLine, TakesOptionsWhereverTheyStandAndKeepsTheRestInOrder) {
    const auto line = parsed({"--quiet", "in.txt", "--strict", "out.txt", "24"});
    EXPECT_TRUE(line.options.quiet);
    EXPECT_TRUE(line.options.strict);
    EXPECT_FALSE(line.options.help);
    EXPECT_EQ(positional_of(line), (std::vector<std::string>{"in.txt", "out.txt", "24"}));
    EXPECT_TRUE(line.unknown_option.empty());
}

TEST(CommandLine, KeepsDashesThatAreNoOptionsPositional) {
    const auto line = parsed({"-", "-", "24", "-1", "-5", "-x"});
    EXPECT_EQ(positional_of(line), (std::vector<std::string>{"-", "-", "24", "-1", "-5", "-x"}));
    EXPECT_TRUE(line.unknown_option.empty());
}

// The first double dash is consumed and a second one is kept as a positional argument. The count
// covers positional arguments alone: in the second line --strict is left out, which gives 2.
// Without a double dash it covers them all.
TEST(CommandLine, EndsTheOptionsAtDoubleDash) {
    const auto line = parsed({"--strict", "--", "--in.txt", "--", "-h", "--quiet"});
    EXPECT_TRUE(line.options.strict);
    EXPECT_FALSE(line.options.quiet);
    EXPECT_FALSE(line.options.help);
    EXPECT_EQ(positional_of(line), (std::vector<std::string>{"--in.txt", "--", "-h", "--quiet"}));
    EXPECT_EQ(line.positional_before_end_of_options, 0U);
    EXPECT_EQ(parsed({"-a", "--strict", "-b", "--", "-c"}).positional_before_end_of_options, 2U);
    EXPECT_EQ(parsed({"-a", "-b", "24"}).positional_before_end_of_options, 3U);
}

// Names are matched whole and by case, so --strict=1 and --HELP are unknown. The first unknown one
// is kept: --bogus does not replace --strict=1.
TEST(CommandLine, NamesTheFirstUnknownOption) {
    const struct {
        std::vector<const char*> arguments;
        std::string unknown;
    } cases[] = {
        {{"--stric", "in", "out", "2"}, "--stric"},
        {{"in", "--strict=1", "--bogus"}, "--strict=1"},
        {{"--HELP"}, "--HELP"},
        {{"-h", "-V", "--help", "--version"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.arguments).unknown_option, c.unknown) << c.unknown;
    }
    const auto line = parsed({"-h", "-V"});
    EXPECT_TRUE(line.options.help);
    EXPECT_TRUE(line.options.version);
}

}  // namespace
