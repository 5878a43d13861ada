// Where blocks end: by rows, and by the days, months and years of the calendar, with the
// lengths of their periods; the title that names them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "averaging/averaging_layout.hpp"
#include "averaging/block_rule.hpp"
#include "run_control/column_options.hpp"
#include "run_control/run_layout.hpp"

namespace {

using stepavg::block_period;
using stepavg::block_position;
using stepavg::block_rule;
using stepavg::row_date;

// How many of `dates` join a block that holds `before` (empty: none).
std::size_t joining(const block_rule& rule, const std::vector<row_date>& before, const std::vector<row_date>& dates) {
    // A default position stands for a block with no rows yet, so the first date asked about
    // decides which period the block covers.
    block_position block;
    // One call puts all earlier rows in at once: their number is what a block by rows needs, the
    // date of the last of them what a calendar block needs. The check matters because `back()` on
    // an empty vector is undefined.
    if (!before.empty()) rule.join(block, before.size(), before.back());
    // The rule asks for dates by index through the lambda. The result counts only the leading run
    // that joins: where a date goes back, the third row is again of 2 January, yet the answer is 1
    // because the second row ended the block.
    return rule.rows_joining(block, dates.size(), [&](std::size_t k) { return dates[k]; });
}

// Each case fills a block with `before` and then offers `dates`. In the case by rows, a block of 3
// that holds 1 row has room for 2, so the third date offered stays out although its day is the
// same.
TEST(BlockRule, EndsCalendarBlocksWhereThePeriodChanges) {
    const struct {
        const char* name;
        block_rule rule;
        // Rows already in the block, oldest first; only their number and the last date reach the
        // rule.
        std::vector<row_date> before;
        std::vector<row_date> dates;
        std::size_t joining;
    } cases[] = {
        {"hour 24 belongs to its day",
         block_rule::by_calendar(block_period::day),
         {{2001, 1, 1, 23}},
         {{2001, 1, 1, 24}, {2001, 1, 2, 1}},
         1},
        {"hour 0 begins its day", block_rule::by_calendar(block_period::day), {{2001, 1, 1, 23}}, {{2001, 1, 2, 0}}, 0},
        {"an empty block takes the first row's day",
         block_rule::by_calendar(block_period::day),
         {},
         {{2001, 3, 5, 7}, {2001, 3, 5, 8}, {2001, 3, 6, 1}},
         2},
        {"a date going back ends the block",
         block_rule::by_calendar(block_period::day),
         {{2001, 1, 2, 3}},
         {{2001, 1, 2, 4}, {2001, 1, 1, 5}, {2001, 1, 2, 5}},
         1},
        {"months keep their year",
         block_rule::by_calendar(block_period::month),
         {{2001, 12, 31, 24}},
         {{2002, 12, 1, 1}},
         0},
        {"a year from October takes the next September",
         block_rule::by_calendar(block_period::year, 10),
         {{2000, 10, 1, 1}},
         {{2001, 9, 30, 24}, {2001, 10, 1, 1}},
         1},
        {"a calendar year ends in December",
         block_rule::by_calendar(block_period::year),
         {{2000, 12, 31, 24}},
         {{2001, 1, 1, 0}},
         0},
        {"rows: at most the rest of the block",
         block_rule(3),
         {{2001, 1, 1, 1}},
         {{2001, 1, 1, 2}, {2001, 1, 1, 3}, {2001, 1, 1, 4}},
         2},
    };
    for (const auto& c : cases) EXPECT_EQ(joining(c.rule, c.before, c.dates), c.joining) << c.name;
}

// Hours follow the real calendar, so 1900 has no leap day while 2000 has one. A year that begins
// in October takes its February from the following calendar year whenever the date lies in October
// or later.
TEST(BlockRule, TellsTheLengthsOfPeriods) {
    const struct {
        block_rule rule;
        row_date date;
        // Zero where no calendar length exists: for blocks by rows and for an impossible month
        // such as 13.
        std::int64_t hours;
        // Zero for a day as well, which is not made of whole months.
        std::int64_t months;
    } cases[] = {
        {block_rule::by_calendar(block_period::day), {2001, 2, 28, 5}, 24, 0},
        {block_rule::by_calendar(block_period::month), {2000, 2, 1, 1}, 29 * 24, 1},
        {block_rule::by_calendar(block_period::month), {1900, 2, 1, 1}, 28 * 24, 1},
        {block_rule::by_calendar(block_period::month), {2001, 13, 1, 1}, 0, 0},
        {block_rule::by_calendar(block_period::year), {2000, 6, 1, 1}, 366 * 24, 12},
        // October 2000 to September 2001: no leap day.
        {block_rule::by_calendar(block_period::year, 10), {2001, 3, 1, 1}, 365 * 24, 12},
        // October 1999 to September 2000: February 2000 has 29 days.
        {block_rule::by_calendar(block_period::year, 10), {1999, 11, 1, 1}, 366 * 24, 12},
        {block_rule(24), {2001, 1, 1, 1}, 0, 0},
    };
    for (const auto& c : cases) {
        const block_rule::period_length length = c.rule.length_of_period(c.date);
        EXPECT_EQ(length.hours, c.hours) << c.date.year << " " << c.date.month;
        EXPECT_EQ(length.months, c.months) << c.date.year << " " << c.date.month;
    }
}

// One statistic shared by all columns stands in front of "values"; otherwise each is listed with
// its columns. With 6 columns and "max", "min=2-3", "count=5", the unnumbered max is the default
// and keeps what the others leave: 1, 4 and 6. Without such a default the remaining columns show
// the mean, as 1 and 3 do beside "sum=2".
TEST(BlockDescription, NamesTheBlocksAndTheStatistics) {
    const struct {
        block_rule rule;
        std::vector<std::string_view> statistics;
        std::int32_t columns;
        const char* title;
    } cases[] = {
        {block_rule(24), {}, 3, "mean values (24 intervals)"},
        {block_rule::by_calendar(block_period::day), {"sum"}, 3, "sum values (days)"},
        {block_rule::by_calendar(block_period::month), {"sum=2"}, 3, "values (months; mean: 1, 3; sum: 2)"},
        {block_rule::by_calendar(block_period::year, 10),
         {"max", "min=2-3", "count=5"},
         6,
         "values (years from month 10; min: 2-3; max: 1, 4, 6; count: 5)"},
        {block_rule::by_calendar(block_period::day, 10), {}, 2, "mean values (days)"},
        {block_rule::by_calendar(block_period::day), {"p90"}, 2, "p90 values (days)"},
        // The order of the names, percentiles by their percent, whatever the columns' order.
        {block_rule::by_calendar(block_period::day),
         {"last=1", "p90=2", "p2.5=3", "median=4", "std=5", "first=6", "p10=7"},
         8,
         "values (days; mean: 8; std: 5; median: 4; p2.5: 3; p10: 7; p90: 2; first: 6; last: 1)"},
        {block_rule(24), {"mean,min,max"}, 3, "values (24 intervals; mean: 1-3; min: 1-3; max: 1-3)"},
    };
    for (const auto& c : cases) {
        // Fresh options for each case, so that no statistic of an earlier title can carry over.
        stepavg::column_options options;
        // A false result means that the options were read.
        ASSERT_FALSE(stepavg::read_column_options(c.statistics, {}, options));
        const stepavg::averaging_layout layout{
            c.rule, c.columns, options.rules_for(static_cast<std::size_t>(c.columns)), std::nullopt, {}};
        EXPECT_EQ(stepavg::result_title(stepavg::shown_by(layout)), c.title);
    }
}

// Columns that show the same statistics are one run, however many: no name per column.
TEST(BlockDescription, HoldsNeighbouringColumnsOfTheSameStatisticsAsOneRun) {
    // Large enough that storing a name for each column would be costly.
    constexpr std::size_t many = 10'000'000;
    // The empty column rules make every column show its mean.
    const stepavg::averaging_layout plain{block_rule(24), static_cast<std::int32_t>(many), {}, std::nullopt, {}};
    const stepavg::shown_values shown = stepavg::shown_by(plain);
    ASSERT_EQ(shown.column_runs.size(), 1U);
    EXPECT_EQ(shown.column_runs.front().columns, many);
    EXPECT_EQ(shown.column_runs.front().statistics, std::vector<std::string>{"mean"});

    stepavg::column_options options;
    // Columns 3 and 5 have their own statistic and split the default pair into runs of columns
    // 1-2, 3, 4, 5 and 6. Equal statistics that are not neighbours, as in columns 4 and 6, stay
    // separate runs.
    ASSERT_FALSE(stepavg::read_column_options({"mean,p2.5", "sum=3", "max=5"}, {}, options));
    const stepavg::averaging_layout mixed{block_rule(24), 6, options.rules_for(6), std::nullopt, {}};
    const stepavg::shown_values fields = stepavg::shown_by(mixed);
    // Fatal on a mismatch, since the lines below index into the runs.
    ASSERT_EQ(fields.column_runs.size(), 5U);
    EXPECT_EQ(fields.column_runs[0].columns, 2U);
    EXPECT_EQ(fields.column_runs[0].statistics, (std::vector<std::string>{"mean", "p2.5"}));
    EXPECT_EQ(fields.column_count(), 6U);
    // Fields count each statistic of each column: two columns of two, then 1, 2, 1 and 2, which
    // makes 10.
    EXPECT_EQ(fields.field_count(), 2U * 2 + 1 + 2 + 1 + 2);
    // The rules count the fields on their own path, and both counts must agree.
    EXPECT_EQ(fields.field_count(), options.rules_for(6).field_count(6));
}

}  // namespace
