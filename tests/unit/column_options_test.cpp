// The values of --stat, --min-valid and --year-start: what they choose for which columns, and
// the reason given for a bad one.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run_control/column_options.hpp"

namespace {

using stepavg::statistic;

// Choices apply in the order given. Column 5 starts as sum, turns to max through "4-5" and ends as
// count, while columns 1, 3 and 6 keep the sum that names no column.
TEST(ColumnOptions, ChooseForTheColumnsTheyNameAndALaterOneWins) {
    stepavg::column_options options;
    // An empty result means that every value was read, hence ASSERT_FALSE: the rules below would
    // mean nothing after a refusal.
    ASSERT_FALSE(stepavg::read_column_options({"sum", "max=2,4-5", "count=5"}, {"75%=1", "20", "0.5%=3"}, options));
    // The option texts number columns from 1, but the rules are indexed from 0, so "max=2" shows
    // up at index 1.
    const stepavg::column_rules rules = options.rules_for(6);
    const statistic expected[] = {statistic::sum, statistic::max,   statistic::sum,
                                  statistic::max, statistic::count, statistic::sum};
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_EQ(rules.statistics_of(k).front().kind, expected[k]) << "column " << k + 1;
    // "20" names no column and comes after "75%=1", so it takes column 1 back from the share.
    // "0.5%=3" comes later still and keeps column 3.
    EXPECT_FALSE(rules.minimum_of(0).is_share);
    EXPECT_EQ(rules.minimum_of(0).values, 20U);
    EXPECT_TRUE(rules.minimum_of(2).is_share);
    EXPECT_EQ(rules.minimum_of(2).percent_units, 5000U);  // 0.5% in ten-thousandths of a percent
    // Only columns named in a value count here: "4-5" and "count=5" give 5, whatever width
    // rules_for() was asked for.
    EXPECT_EQ(options.highest_column(), 5U);
    EXPECT_TRUE(stepavg::column_options{}.rules_for(3).are_default());
}

TEST(ColumnOptions, KeepEachListInItsOrderAndALaterOneReplacesTheWholeList) {
    stepavg::column_options options;
    // The "=3-4" belongs to the whole comma list before it, so both columns get all six entries.
    ASSERT_FALSE(
        stepavg::read_column_options({"mean,min,max", "sum=2", "p90,median,p0,p100,p2.50,p0.00001=3-4"}, {}, options));
    const stepavg::column_rules rules = options.rules_for(5);
    // A percent is named in plain digits, never with an exponent: "p0.00001", not "p1e-05".
    const std::vector<std::string> percentiles = {"p90", "median", "p0", "p100", "p2.5", "p0.00001"};
    // Column 2 shows sum alone: a later choice replaces the earlier list and does not append to
    // it. Columns 1 and 5 are named by no later choice and keep the first list.
    const std::vector<std::vector<std::string>> expected = {
        {"mean", "min", "max"}, {"sum"}, percentiles, percentiles, {"mean", "min", "max"}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::vector<std::string> names;
        for (const stepavg::chosen_statistic& shown : rules.statistics_of(k)) names.push_back(stepavg::name_of(shown));
        EXPECT_EQ(names, expected[k]) << "column " << k + 1;
    }
    // Each statistic of each column is one field, so the count is the sum of the list lengths, 19
    // here.
    EXPECT_EQ(rules.field_count(5), 3U + 1 + 6 + 6 + 3);
    // Fields run column by column from 0: column 1 takes 0 to 2, column 2 takes 3, so field 4 is
    // the first entry of the third column, p90.
    EXPECT_EQ(rules.field(4).column, 2U);
    EXPECT_EQ(rules.field(4).shown, (stepavg::chosen_statistic{statistic::percentile, 90.0}));
}

// The model's form refuses a list of several statistics that some column keeps: one that no
// later choice names over all its columns.
TEST(ColumnOptions, FindTheSeveralStatisticsThatAColumnKeeps) {
    // Later choices may cover a list together: "sum=2-3" and "count=6-7,4-5" hide all of "2-5,7",
    // but with "count=5" alone column 4 keeps the list. "sum=1-9" leaves columns from 10 on. The
    // range up to 2^64 - 1 has an end that cannot be stepped past without wrapping to 0. In the
    // last case "sum=1-4" hides the first list, and column 5 keeps the second.
    const struct {
        std::vector<std::string_view> statistics;
        const char* kept;  // nullptr: every column shows one statistic
    } cases[] = {
        {{"sum", "max=3"}, nullptr},
        {{"mean,min"}, "mean,min"},
        {{"sum", "min,max=3"}, "min,max=3"},
        {{"mean,min=2", "sum"}, nullptr},
        {{"mean,min", "sum=1-9"}, "mean,min"},
        {{"mean,min=2-5,7", "sum=2-3", "count=6-7,4-5"}, nullptr},
        {{"mean,min=2-5", "sum=2-3", "count=5"}, "mean,min=2-5"},
        {{"mean,min=1-18446744073709551615", "sum=1-18446744073709551615"}, nullptr},
        {{"std,first=4", "mean,min=2-5", "sum=1-4"}, "mean,min=2-5"},
    };
    for (const auto& c : cases) {
        stepavg::column_options options;
        ASSERT_FALSE(stepavg::read_column_options(c.statistics, {}, options));
        const stepavg::column_options::statistic_choice* kept = options.several_in_a_column();
        // A null on either side becomes "", so a list found where none is expected fails the
        // comparison, as does the reverse.
        EXPECT_EQ(kept ? kept->given : "", c.kept ? c.kept : "") << c.statistics.front();
    }
}

// Each case holds one bad value, so the option and reason reported can only be about that value.
// Percentiles are compared by number and not by text, which makes "p2.5,p2.50" a repeat, and
// "p1e2" is refused although it would equal 100.
TEST(ColumnOptions, TellWhatIsWrongWithABadValue) {
    const struct {
        std::vector<std::string_view> statistics;
        std::vector<std::string_view> minimums;
        const char* option;
        const char* reason;
    } cases[] = {
        {{"average"},
         {},
         "--stat",
         "the statistic is one of mean, sum, min, max, count, std, median, pN, first and last"},
        {{"sum=0"}, {}, "--stat", "columns are numbered from 1"},
        {{"sum=5-2"}, {}, "--stat", "the range 5-2 runs backwards"},
        {{"sum="}, {}, "--stat", "no column after \"=\""},
        {{"sum=2,x"}, {}, "--stat", "\"x\" is not a column number or a range of them (2, 5-7)"},
        {{"mean,"},
         {},
         "--stat",
         "the statistic is one of mean, sum, min, max, count, std, median, pN, first and last"},
        {{"p101"}, {}, "--stat", "a percentile is p and a percent from 0 to 100 (p90, p2.5)"},
        {{"p"}, {}, "--stat", "a percentile is p and a percent from 0 to 100 (p90, p2.5)"},
        {{"mean,pX"}, {}, "--stat", "a percentile is p and a percent from 0 to 100 (p90, p2.5)"},
        {{"p-1"}, {}, "--stat", "a percentile is p and a percent from 0 to 100 (p90, p2.5)"},
        {{"p1e2"}, {}, "--stat", "a percentile is p and a percent from 0 to 100 (p90, p2.5)"},
        {{"p100.01"}, {}, "--stat", "a percentile is p and a percent from 0 to 100 (p90, p2.5)"},
        {{"p.5"}, {}, "--stat", "a percentile is p and a percent from 0 to 100 (p90, p2.5)"},
        {{"min,max,min=2"}, {}, "--stat", "min is named twice"},
        {{"p2.5,p2.50"}, {}, "--stat", "p2.5 is named twice"},
        {{}, {"100.5%"}, "--min-valid", "a share is at most 100%"},
        {{}, {"12.34567%"}, "--min-valid", "a share is a percentage with at most four decimals (75%, 66.7%)"},
        {{}, {"-3"}, "--min-valid", "a count of valid values (20) or a share of the rows of a block (75%)"},
        {{}, {""}, "--min-valid", "a count of valid values (20) or a share of the rows of a block (75%)"},
    };
    for (const auto& c : cases) {
        // Fresh options for each case keep one refusal from leaving anything behind for the next.
        stepavg::column_options options;
        const std::optional<stepavg::option_error> error =
            stepavg::read_column_options(c.statistics, c.minimums, options);
        // The assertion has to stop the test here, since the lines below dereference the error.
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->option, c.option);
        EXPECT_EQ(error->reason, c.reason);
    }
    int month = 0;
    EXPECT_FALSE(stepavg::read_year_start("10", month));
    EXPECT_EQ(month, 10);
    // The whole text must be a month from 1 to 12 in plain digits: a sign or a decimal part is
    // refused, not skipped or cut off.
    for (const char* bad : {"0", "13", "", "+1", "1.5"}) EXPECT_TRUE(stepavg::read_year_start(bad, month)) << bad;
}

}  // namespace
