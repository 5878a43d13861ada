/*
 * Checks the way from raw arguments to the settings of a run, in its two steps.
 * parse_command_line() first sorts the arguments into options, positional ones and the first
 * unknown option; read_options() then turns the options given into settings or one refusal. The
 * first tests look at the sorting alone, while the later ones go through read(), which chains both
 * steps. The option table that names and reads the options is checked for consistency as well.
 */
#include "run_control/command_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using stepavg::parse_command_line;

stepavg::command_line parsed(const std::vector<const char*>& arguments) { return parse_command_line(arguments); }

// Copied into strings so that the comparison is by content, whatever type the positional arguments
// are held in.
std::vector<std::string> positional_of(const stepavg::command_line& line) {
    return {line.positional.begin(), line.positional.end()};
}

TEST(CommandLine, TakesOptionsWhereverTheyStandAndKeepsTheRestInOrder) {
    // The list starts at the first real argument, with no program name before it.
    const auto line = parsed({"--quiet", "in.txt", "--strict", "out.txt", "24"});
    EXPECT_TRUE(line.has("--quiet"));
    EXPECT_TRUE(line.has("--strict"));
    EXPECT_FALSE(line.has("--help"));
    EXPECT_EQ(positional_of(line), (std::vector<std::string>{"in.txt", "out.txt", "24"}));
    EXPECT_TRUE(line.unknown_option.empty());
}

TEST(CommandLine, KeepsDashesThatAreNoOptionsPositional) {
    // One dash with an unknown letter is no error, unlike two dashes. This lets negative numbers
    // and a lone "-" through as positional arguments.
    const auto line = parsed({"-", "-", "24", "-1", "-5", "-x"});
    EXPECT_EQ(positional_of(line), (std::vector<std::string>{"-", "-", "24", "-1", "-5", "-x"}));
    EXPECT_TRUE(line.unknown_option.empty());
}

TEST(CommandLine, EndsTheOptionsAtDoubleDash) {
    const auto line = parsed({"--strict", "--", "--in.txt", "--", "-h", "--quiet"});
    EXPECT_TRUE(line.has("--strict"));
    EXPECT_FALSE(line.has("--quiet"));
    EXPECT_FALSE(line.has("--help"));
    // Only the first "--" ends the options and is dropped; the second is an ordinary argument, as
    // is the "-h" after it.
    EXPECT_EQ(positional_of(line), (std::vector<std::string>{"--in.txt", "--", "-h", "--quiet"}));
    // The number counts positional arguments, not options, so the "--strict" before the "--" adds
    // nothing.
    EXPECT_EQ(line.positional_before_end_of_options, 0U);
    EXPECT_EQ(parsed({"-a", "--strict", "-b", "--", "-c"}).positional_before_end_of_options, 2U);
    // Without a "--" every positional argument counts as standing before the end.
    EXPECT_EQ(parsed({"-a", "-b", "24"}).positional_before_end_of_options, 3U);
}

TEST(CommandLine, NamesTheFirstUnknownOption) {
    // Names must match in full and in case, so "--stric" and "--HELP" are unknown. "--strict"
    // takes no value, so "--strict=1" is reported whole, and the later "--bogus" is not mentioned.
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
    // Options given by a short name are found under their long one.
    const auto line = parsed({"-h", "-V"});
    EXPECT_TRUE(line.has("--help"));
    EXPECT_TRUE(line.has("--version"));
}

}  // namespace

namespace {

// What the options of `arguments` read into: the settings and the refusal, if any, as the run
// prints it ("what" and the argument together).
struct read_result {
    stepavg::run_settings settings;
    // Empty when the options were read without a refusal.
    std::string refused;
};

read_result read(const std::vector<const char*>& arguments) {
    read_result result;
    const stepavg::command_line line = parsed(arguments);
    if (const auto refused = stepavg::read_options(line.given, result.settings))
        result.refused = refused->what + refused->argument;
    return result;
}

TEST(OptionTable, EveryOptionHasOneNameAndAReader) {
    std::vector<std::string_view> names;
    for (const stepavg::option_entry& option : stepavg::option_table()) {
        EXPECT_TRUE(option.name.starts_with("--")) << option.name;
        EXPECT_NE(option.read, nullptr) << option.name;
        // Comparing addresses shows that the lookup ends at this very entry; an earlier entry with
        // the same name would be found instead. The loop must therefore bind by reference, not
        // copy.
        EXPECT_EQ(stepavg::option_named(option.name), &option) << option.name;
        if (!option.short_name.empty()) {
            EXPECT_EQ(stepavg::option_named(option.short_name), &option);
        }
        names.push_back(option.name);
    }
    // Sorting brings equal names side by side, which is all that adjacent_find() can detect.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(OptionTable, ReadsTheLastValueOrEachAndRefusesInTheTablesOrder) {
    // For --format and --year-start only the last value is read, so an earlier bad one passes,
    // whereas --threads and --stat refuse at their first bad value. Between options the table's
    // order decides: --min-valid is reported before --decompress, and that before --format,
    // although given in another order. "mean,min" needs a csv or tsv format only while some column
    // keeps it, so a later "max" for all columns lifts the refusal.
    const struct {
        std::vector<const char*> arguments;
        const char* refused;
    } cases[] = {
        {{"--format", "bogus", "--format=csv", "--missing", "NA", "--closing"}, ""},
        {{"--year-start", "13", "--year-start", "10", "--decompress", "none"}, ""},
        {{"--threads", "0", "--threads", "4"}, "--threads needs a count from 1 to 4096, not 0"},
        {{"--threads="}, "--threads needs a count from 1 to 4096, not (none)"},
        {{"--stat", "sum", "--stat", "x", "--stat", "y"},
         "bad value for --stat: \"x\" (the statistic is one of mean, sum, min, max, count, std, median, pN, first and last)"},
        {{"--format", "x", "--decompress", "y", "--min-valid", "z"},
         "bad value for --min-valid: \"z\" (a count of valid values (20) or a share of the rows of a block (75%))"},
        {{"--format", "x", "--decompress", "y"}, "bad value for --decompress: \"y\" (the way is auto or none)"},
        {{"--missing", "NA"}, "bad value for --missing: \"NA\" (it goes with --format csv or --format tsv)"},
        {{"--closing", "--missing", "NA", "--format", "legacy"},
         "bad value for --closing: \"\" (it goes with --format csv or --format tsv)"},
        {{"--stat", "sum=2", "--stat", "mean,min"},
         "bad value for --stat: \"mean,min\" (several statistics of a column need --format csv or tsv)"},
        {{"--stat", "mean,min", "--format", "tsv"}, ""},
        {{"--stat", "mean,min", "--stat", "max"}, ""},
        {{"--stat", "mean,mean", "--format", "csv"}, "bad value for --stat: \"mean,mean\" (mean is named twice)"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.arguments).refused, c.refused) << c.arguments.front();

    // Mixes values after "=" with values as arguments of their own, and has earlier bad values
    // that the later ones must override.
    const stepavg::run_settings settings =
        read({"--format", "bogus", "--format=tsv", "--missing", "NA", "--closing", "--year-start", "13", "--year-start",
              "10", "--decompress", "none", "--threads=3", "-h", "--quiet"})
            .settings;
    EXPECT_EQ(settings.format, stepavg::result_format::tsv);
    EXPECT_EQ(settings.missing, "NA");
    EXPECT_TRUE(settings.closing_row);
    EXPECT_EQ(settings.year_start, 10);
    EXPECT_FALSE(settings.decompress);
    EXPECT_EQ(settings.threads, 3U);
    EXPECT_TRUE(settings.help && settings.quiet);
    // Options that were not given leave their settings off.
    EXPECT_FALSE(settings.version || settings.strict);
}

}  // namespace
