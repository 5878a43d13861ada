// Blocks by the calendar (day, month, year, years from another month), the least number or
// share of valid values, the title that names them, their bad values, their --strict
// findings, and the same bytes on many threads; the statistics' cases are in
// statistics_test.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "calendar_run.hpp"
#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

// The whole result and standard output: one dot per record, the closing one aside.
TEST_P(CalendarRun, WritesTheRecordsOfEachBlock) {
    const calendar_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", "Station\n" + c.rows);
    const run_result run = run_that_may_warn(dir, arguments(c.options, c.interval));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, normal_stdout(columns_line(columns_of(c.rows)), static_cast<int>(line_count(c.records)) - 1));
    EXPECT_EQ(dir.read("out.txt"), c.what + " from in.txt : Station\r\n" + c.records);
}

// Days of hourly rows whose hours run 1 to 24, and the same with 0 to 23.
const std::string hour_24_rows = "2001 1 1 22 1\n2001 1 1 23 2\n2001 1 1 24 3\n2001 1 2 1 5\n2001 1 2 2 7\n";
// The values match those of the rows with hours 1 to 24, so both cases expect the same means: (1 +
// 2 + 3) / 3 = 2, (5 + 7) / 2 = 6 and 18 / 5 = 3.6 to close. Only the hour in the date of each
// record differs.
const std::string hour_0_rows = "2001 1 1 0 1\n2001 1 1 1 2\n2001 1 1 23 3\n2001 1 2 0 5\n2001 1 2 1 7\n";

const calendar_case calendar_edge_cases[] = {
    // A day's mean is the mean of its rows, dated with its last row.
    {"hour_24_belongs_to_its_day",
     {},
     "day",
     hour_24_rows,
     "mean values (days)",
     "2001\t1\t1\t24\t2\r\n2001\t1\t2\t2\t6\r\n0\t0\t0\t0\t3.6\r\n"},
    {"hour_0_belongs_to_its_day",
     {},
     "day",
     hour_0_rows,
     "mean values (days)",
     "2001\t1\t1\t23\t2\r\n2001\t1\t2\t1\t6\r\n0\t0\t0\t0\t3.6\r\n"},
    {"leap_day",
     {},
     "day",
     "2004 2 28 24 1\n2004 2 29 1 3\n2004 2 29 24 5\n2004 3 1 1 7\n",
     "mean values (days)",
     "2004\t2\t28\t24\t1\r\n2004\t2\t29\t24\t4\r\n2004\t3\t1\t1\t7\r\n0\t0\t0\t0\t4\r\n"},
    {"leap_day_in_its_month",
     {},
     "month",
     "2004 2 28 24 1\n2004 2 29 1 3\n2004 2 29 24 5\n2004 3 1 1 7\n",
     "mean values (months)",
     "2004\t2\t29\t24\t3\r\n2004\t3\t1\t1\t7\r\n0\t0\t0\t0\t4\r\n"},
    {"month_ends_of_daily_rows",
     {},
     "month",
     "2001 1 30 24 1\n2001 1 31 24 2\n2001 2 1 24 4\n2001 2 28 24 6\n2001 3 1 24 10\n",
     "mean values (months)",
     "2001\t1\t31\t24\t1.5\r\n2001\t2\t28\t24\t5\r\n2001\t3\t1\t24\t10\r\n0\t0\t0\t0\t4.6\r\n"},
    {"year_end",
     {},
     "year",
     "2001 12 31 23 1\n2001 12 31 24 2\n2002 1 1 1 6\n",
     "mean values (years)",
     "2001\t12\t31\t24\t1.5\r\n2002\t1\t1\t1\t6\r\n0\t0\t0\t0\t3\r\n"},
    // Water years: the year 2002 from October runs from 2001 10 1 to 2002 9 30.
    {"years_from_october",
     {"--year-start", "10"},
     "year",
     "2001 9 30 24 1\n2001 10 1 1 2\n2002 9 30 24 4\n2002 10 1 1 8\n",
     "mean values (years from month 10)",
     "2001\t9\t30\t24\t1\r\n2002\t9\t30\t24\t3\r\n2002\t10\t1\t1\t8\r\n0\t0\t0\t0\t3.75\r\n"},
    {"years_from_january",
     {"--year-start=1"},
     "year",
     "2001 9 30 24 1\n2001 10 1 1 2\n2002 9 30 24 4\n2002 10 1 1 8\n",
     "mean values (years)",
     "2001\t10\t1\t1\t1.5\r\n2002\t10\t1\t1\t6\r\n0\t0\t0\t0\t3.75\r\n"},
    {"year_start_leaves_months_alone",
     {"--year-start", "10"},
     "month",
     "2001 9 30 24 1\n2001 10 1 1 2\n",
     "mean values (months)",
     "2001\t9\t30\t24\t1\r\n2001\t10\t1\t1\t2\r\n0\t0\t0\t0\t1.5\r\n"},
    // No record for the days that the table does not have.
    {"gap_of_days",
     {},
     "day",
     "2001 1 1 23 1\n2001 1 1 24 3\n2001 1 4 1 5\n2001 1 4 2 7\n",
     "mean values (days)",
     "2001\t1\t1\t24\t2\r\n2001\t1\t4\t2\t6\r\n0\t0\t0\t0\t4\r\n"},
    // A doubled hour stays in its day; with n = 3 it would take the next day's row.
    {"doubled_hour",
     {},
     "day",
     "2001 1 1 1 1\n2001 1 1 2 2\n2001 1 1 2 3\n2001 1 2 1 10\n",
     "mean values (days)",
     "2001\t1\t1\t2\t2\r\n2001\t1\t2\t1\t10\r\n0\t0\t0\t0\t4\r\n"},
    {"date_going_back_begins_a_block",
     {},
     "day",
     "2001 1 2 1 1\n2001 1 1 24 3\n2001 1 2 2 5\n2001 1 2 3 7\n",
     "mean values (days)",
     "2001\t1\t2\t1\t1\r\n2001\t1\t1\t24\t3\r\n2001\t1\t2\t3\t6\r\n0\t0\t0\t0\t4\r\n"},
    {"series_beginning_mid_day",
     {},
     "day",
     "2001 1 1 23 1\n2001 1 1 24 3\n2001 1 2 1 5\n2001 1 2 2 7\n2001 1 2 3 9\n",
     "mean values (days)",
     "2001\t1\t1\t24\t2\r\n2001\t1\t2\t3\t7\r\n0\t0\t0\t0\t5\r\n"},
    // The block in progress when a text stops the run is written, as the last block is.
    {"block_stopped_by_a_text_is_written",
     {},
     "day",
     "2001 1 1 1 2\n2001 1 2 1 4\n2001 1 2 2 NA\n2001 1 3 1 9\n",
     "mean values (days)",
     "2001\t1\t1\t1\t2\r\n2001\t1\t2\t1\t4\r\n0\t0\t0\t0\t3\r\n"},
    {"one_row_is_a_block",
     {},
     "month",
     "2001 1 31 24 5\n",
     "mean values (months)",
     "2001\t1\t31\t24\t5\r\n0\t0\t0\t0\t5\r\n"},
    // A row takes part only when its date and all its values were read: the value read before
    // the end of the input, or before a text, is no part of its day.
    {"row_cut_off_takes_no_part",
     {},
     "day",
     "2001 1 1 1 1 10\n2001 1 1 2 2 20\n2001 1 1 3 100\n",
     "mean values (days)",
     "2001\t1\t1\t2\t1.5\t15\r\n0\t0\t0\t0\t1.5\t15\r\n"},
    {"row_stopped_at_a_text_takes_no_part",
     {"--stat", "max"},
     "month",
     "2001 1 1 1 1 10\n2001 1 1 2 2 20\n2001 1 1 3 5 NA\n2001 1 1 4 9 9\n",
     "max values (months)",
     "2001\t1\t1\t2\t2\t20\r\n0\t0\t0\t0\t2\t20\r\n"},
};
// CalendarRun is instantiated once for each table of cases; GoogleTest needs a different prefix
// each time to keep the test names apart.
INSTANTIATE_TEST_SUITE_P(CalendarEdges, CalendarRun, ::testing::ValuesIn(calendar_edge_cases),
                         case_name<calendar_case>);

// Two days of 24 hourly rows: in the first, 18 valid values in column 1 and 17 in column 2;
// in the second, none in column 1 and 24 in column 2.
const std::string hours_with_gaps = [] {
    std::string rows;
    for (int hour = 1; hour <= 24; ++hour) {
        // The hour also serves as the value, which makes the means easy to tell apart: 1 to 18
        // average 9.5 and 1 to 17 average 9.
        const std::string h = std::to_string(hour);
        // Both columns lose their last hours, column 1 from hour 19 and column 2 from hour 18. The
        // rows themselves are still there with -9999, so the day keeps its 24 rows and only the
        // number of valid values drops.
        rows += "2001 1 1 " + h + " " + (hour > 18 ? "-9999" : h) + " " + (hour > 17 ? "-9999" : h) + "\n";
    }
    // A column without any valid value next to a full one: the first must show -9999 under every
    // minimum, the second the mean 1.
    for (int hour = 1; hour <= 24; ++hour) rows += "2001 1 2 " + std::to_string(hour) + " -9999 " + "1\n";
    return rows;
}();
// 75% of 24 rows is 18, so column 1 of the first day just passes and column 2, with 17, is held
// back. What is held back is also left out of the closing record: column 2 closes with 1, from the
// second day alone, and not with (153 + 24) / 41 = 4.31707.
const std::string eighteen_enough_seventeen_not =
    "2001\t1\t1\t24\t9.5\t-9999\r\n2001\t1\t2\t24\t-9999\t1\r\n0\t0\t0\t0\t9.5\t1\r\n";

// 5-hourly rows: a day holds 4.8 of them. Each day has five; the first day has one value
// missing, so 4 valid of 4.8 is 83.333...%.
const std::string five_hourly_rows = "2001 1 1 0 1\n2001 1 1 5 -9999\n2001 1 1 10 3\n2001 1 1 15 4\n2001 1 1 20 5\n"
                                     "2001 1 2 1 6\n2001 1 2 6 7\n2001 1 2 11 8\n2001 1 2 16 9\n2001 1 2 21 10\n";
// The first day shows (1 + 3 + 4 + 5) / 4 = 3.25 and the second (6 + 7 + 8 + 9 + 10) / 5 = 8; the
// closing mean is (13 + 40) / 9 = 5.88889.
const std::string four_of_four_point_eight_enough =
    "2001\t1\t1\t20\t3.25\r\n2001\t1\t2\t21\t8\r\n0\t0\t0\t0\t5.88889\r\n";
// The second day passes even at 100%, as its five valid values are more than the 4.8 rows of a
// day. With the first day held back, it alone makes the closing mean.
const std::string four_of_four_point_eight_not = "2001\t1\t1\t20\t-9999\r\n2001\t1\t2\t21\t8\r\n0\t0\t0\t0\t8\r\n";

// The second row's value does not begin a number: its date still ends the first day, and the
// 5-hour step between the two dates holds that day's one valid value short of half its rows.
const std::string second_row_cut_by_a_failed_value = "2001 1 1 20 5\n2001 1 2 1 x\n";

// Daily rows, the value being the day: 24 of January's 31 days (75% is 23.25), 21 of
// February's 28 (exactly 75%), 23 of March's 31.
const std::string days_of_three_months = [] {
    std::string rows;
    // Indexed by month - 1. The year 2001 is no leap year, so February has 28 days and 75% of it
    // is exactly 21, which tests that reaching the limit is enough.
    const int days[] = {24, 21, 23};
    for (int month = 1; month <= 3; ++month) {
        for (int day = 1; day <= days[month - 1]; ++day) {
            // Using the day as the value gives the means 12.5 for 1 to 24 and 11 for 1 to 21.
            // March, with 23 days against a limit of 23.25, would show 12 but is held back, so the
            // closing mean is (300 + 231) / 45 = 11.8.
            const std::string d = std::to_string(day);
            rows += "2001 " + std::to_string(month) + " " + d + " 24 " + d + "\n";
        }
    }
    return rows;
}();

// A first step of 0 (a doubled first row): a share of the block's own rows.
const std::string doubled_first_row = "2001 1 1 1 1 2\n2001 1 1 1 3 -9999\n2001 1 1 2 -9999 -9999\n"
                                      "2001 1 1 3 5 6\n2001 1 2 1 7 8\n";

const calendar_case minimum_cases[] = {
    {"share_of_24_rows",
     {"--min-valid", "75%"},
     "day",
     hours_with_gaps,
     "mean values (days)",
     eighteen_enough_seventeen_not},
    {"count_of_valid_values",
     {"--min-valid", "18"},
     "day",
     hours_with_gaps,
     "mean values (days)",
     eighteen_enough_seventeen_not},
    {"share_of_n_rows",
     {"--min-valid=75%"},
     "24",
     hours_with_gaps,
     "mean values (24 intervals)",
     eighteen_enough_seventeen_not},
    {"count_for_some_columns",
     {"--min-valid", "18=1"},
     "day",
     hours_with_gaps,
     "mean values (days)",
     "2001\t1\t1\t24\t9.5\t9\r\n2001\t1\t2\t24\t-9999\t1\r\n0\t0\t0\t0\t9.5\t4.31707\r\n"},
    {"later_one_wins_for_its_columns",
     {"--min-valid", "19", "--min-valid", "1=2"},
     "day",
     hours_with_gaps,
     "mean values (days)",
     "2001\t1\t1\t24\t-9999\t9\r\n2001\t1\t2\t24\t-9999\t1\r\n0\t0\t0\t0\t0\t4.31707\r\n"},
    {"share_with_a_fraction_reached",
     {"--min-valid", "83.3333%"},
     "day",
     five_hourly_rows,
     "mean values (days)",
     four_of_four_point_eight_enough},
    {"share_with_a_fraction_missed",
     {"--min-valid", "83.3334%"},
     "day",
     five_hourly_rows,
     "mean values (days)",
     four_of_four_point_eight_not},
    {"all_of_four_point_eight_rows",
     {"--min-valid", "100%"},
     "day",
     five_hourly_rows,
     "mean values (days)",
     four_of_four_point_eight_not},
    {"count_of_four",
     {"--min-valid", "4"},
     "day",
     five_hourly_rows,
     "mean values (days)",
     four_of_four_point_eight_enough},
    {"step_from_a_row_whose_value_fails",
     {"--min-valid", "50%"},
     "day",
     second_row_cut_by_a_failed_value,
     "mean values (days)",
     "2001\t1\t1\t20\t-9999\r\n0\t0\t0\t0\t0\r\n"},
    {"share_of_the_days_of_each_month",
     {"--min-valid", "75%"},
     "month",
     days_of_three_months,
     "mean values (months)",
     "2001\t1\t24\t24\t12.5\r\n2001\t2\t21\t24\t11\r\n2001\t3\t23\t24\t-9999\r\n0\t0\t0\t0\t11.8\r\n"},
    // The table's step is its most frequent one, 1 hour, not the first (0): a day holds 24 rows.
    {"share_of_the_table_step_after_a_doubled_first_row",
     {"--min-valid", "75%"},
     "day",
     doubled_first_row,
     "mean values (days)",
     "2001\t1\t1\t3\t-9999\t-9999\r\n2001\t1\t2\t1\t-9999\t-9999\r\n0\t0\t0\t0\t0\t0\r\n"},
    // Without a positive step the share is taken of the block's own rows.
    {"half_of_the_own_rows_without_a_positive_step",
     {"--min-valid", "50%"},
     "day",
     "2001 1 1 3 1 2\n2001 1 1 3 3 -9999\n2001 1 1 3 5 6\n2001 1 1 1 -9999 4\n",
     "mean values (days)",
     "2001\t1\t1\t1\t3\t4\r\n0\t0\t0\t0\t3\t4\r\n"},
    // 0 acts as 1: a block without a valid value still shows none.
    {"zero_acts_as_one",
     {"--min-valid", "0"},
     "day",
     statistic_rows,
     "mean values (days)",
     "2001\t1\t1\t3\t3.5\t-9999\r\n2001\t1\t2\t2\t-1\t0.25\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t2\t0.25\r\n"},
    {"zero_percent_acts_as_one",
     {"--min-valid", "0%", "--stat", "sum"},
     "day",
     statistic_rows,
     "sum values (days)",
     "2001\t1\t1\t3\t7\t-9999\r\n2001\t1\t2\t2\t-1\t0.5\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t6\t0.5\r\n"},
    // A column shown -9999 takes no part in the closing record, for every statistic.
    {"sum_of_the_shown_blocks",
     {"--min-valid", "2", "--stat", "sum"},
     "day",
     statistic_rows,
     "sum values (days)",
     "2001\t1\t1\t3\t7\t-9999\r\n2001\t1\t2\t2\t-9999\t0.5\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t7\t0.5\r\n"},
    {"min_of_the_shown_blocks",
     {"--min-valid", "2", "--stat", "min"},
     "day",
     statistic_rows,
     "min values (days)",
     "2001\t1\t1\t3\t2\t-9999\r\n2001\t1\t2\t2\t-9999\t-3.5\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t2\t-3.5\r\n"},
    {"max_of_the_shown_blocks",
     {"--min-valid", "2", "--stat", "max"},
     "day",
     statistic_rows,
     "max values (days)",
     "2001\t1\t1\t3\t5\t-9999\r\n2001\t1\t2\t2\t-9999\t4\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t5\t4\r\n"},
    {"mean_of_the_shown_blocks",
     {"--min-valid", "2"},
     "day",
     statistic_rows,
     "mean values (days)",
     "2001\t1\t1\t3\t3.5\t-9999\r\n2001\t1\t2\t2\t-9999\t0.25\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t3.5\t0.25\r\n"},
    // A count is never held back.
    {"count_ignores_the_minimum",
     {"--min-valid", "100%", "--stat", "count"},
     "day",
     statistic_rows,
     "count values (days)",
     "2001\t1\t1\t3\t2\t0\r\n2001\t1\t2\t2\t1\t2\r\n2001\t1\t3\t1\t0\t0\r\n0\t0\t0\t0\t3\t2\r\n"},
};
// These cases reuse statistic_rows from above, so a change to those rows changes the results
// expected here as well.
INSTANTIATE_TEST_SUITE_P(ValidMinimum, CalendarRun, ::testing::ValuesIn(minimum_cases), case_name<calendar_case>);

// Only the title is under test here, so a case holds no rows and no records; the test supplies one
// small table for all of them.
struct title_case {
    std::string name;
    friend void PrintTo(const title_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> options;
    std::string interval;
    std::string title;  // the first line of the result, the header row's text aside
};

class ResultTitle : public ::testing::TestWithParam<title_case> {};

TEST_P(ResultTitle, NamesWhatWasDone) {
    const title_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", "Station\n2001 1 1 1 1 2 3\n2001 1 1 2 1 2 3\n");
    const run_result run = run_that_may_warn(dir, arguments(c.options, c.interval));
    EXPECT_EQ(run.exit_code, 0);
    const std::string result = dir.read("out.txt").value_or("");
    EXPECT_EQ(result.substr(0, result.find("\r\n")), c.title + " from in.txt : Station");
}

const title_case title_cases[] = {
    {"means_of_n_rows", {}, "24", "mean values (24 intervals)"},
    {"means_of_n_rows_chosen", {"--stat", "mean", "--min-valid", "2"}, "24", "mean values (24 intervals)"},
    {"one_statistic", {"--stat", "sum"}, "day", "sum values (days)"},
    {"one_statistic_named_column_by_column", {"--stat", "max=1", "--stat", "max=2-3"}, "2", "max values (2 intervals)"},
    {"two_statistics", {"--stat", "sum=2"}, "month", "values (months; mean: 1, 3; sum: 2)"},
    {"statistics_in_their_order_with_ranges",
     {"--stat", "count=1", "--stat", "min=2-3", "--stat", "mean=3"},
     "year",
     "values (years; mean: 3; min: 2; count: 1)"},
    {"range_of_columns", {"--stat", "sum=1-2"}, "day", "values (days; mean: 3; sum: 1-2)"},
    {"later_stat_undoes_an_earlier", {"--stat", "sum=2", "--stat", "mean=2"}, "month", "mean values (months)"},
    {"years_from_month_10", {"--year-start", "10"}, "year", "mean values (years from month 10)"},
    {"years_from_month_3_with_statistics",
     {"--year-start=3", "--stat", "min=3"},
     "year",
     "values (years from month 3; mean: 1-2; min: 3)"},
    {"new_statistics_in_the_order_of_their_names",
     {"--stat", "p90=1", "--stat", "first=2", "--stat", "p2.5=3"},
     "day",
     "values (days; p2.5: 3; p90: 1; first: 2)"},
    {"years_from_month_1", {"--year-start", "1"}, "year", "mean values (years)"},
    {"year_start_leaves_days_alone", {"--year-start", "10"}, "day", "mean values (days)"},
};
INSTANTIATE_TEST_SUITE_P(Titles, ResultTitle, ::testing::ValuesIn(title_cases), case_name<title_case>);

// A bad value ends the run before any file is opened: the out-file is not created.
TEST(ColumnOptionValue, ThatIsBadPrintsUsageAndEndsWith1) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--stat", "p101", "in.txt", "out.txt", "day"},
         "bad value for --stat: \"p101\" (a percentile is p and a percent from 0 to 100 (p90, p2.5))"},
        {{"--stat", "mean,pX=2", "in.txt", "out.txt", "day"},
         "bad value for --stat: \"mean,pX=2\" (a percentile is p and a percent from 0 to 100 (p90, p2.5))"},
        {{"--stat", "average", "in.txt", "out.txt", "day"},
         "bad value for --stat: \"average\" (the statistic is one of mean, sum, min, max, count, std, median, pN, first and last)"},
        {{"--format", "csv", "--stat", "min,max,min", "in.txt", "out.txt", "day"},
         "bad value for --stat: \"min,max,min\" (min is named twice)"},
        {{"--stat=", "in.txt", "out.txt", "24"},
         "bad value for --stat: \"\" (the statistic is one of mean, sum, min, max, count, std, median, pN, first and last)"},
        {{"--stat", "sum=0", "in.txt", "out.txt", "day"},
         "bad value for --stat: \"sum=0\" (columns are numbered from 1)"},
        {{"--stat", "sum=5-2", "in.txt", "out.txt", "day"},
         "bad value for --stat: \"sum=5-2\" (the range 5-2 runs backwards)"},
        {{"--stat", "sum=", "in.txt", "out.txt", "day"}, "bad value for --stat: \"sum=\" (no column after \"=\")"},
        {{"--stat", "sum=1,,2", "in.txt", "out.txt", "day"},
         "bad value for --stat: \"sum=1,,2\" (\"\" is not a column number or a range of them (2, 5-7))"},
        {{"in.txt", "out.txt", "day", "--stat"},
         "bad value for --stat: \"\" (the statistic is one of mean, sum, min, max, count, std, median, pN, first and last)"},
        {{"--min-valid", "101%", "in.txt", "out.txt", "day"},
         "bad value for --min-valid: \"101%\" (a share is at most 100%)"},
        {{"--min-valid", "100.0001%", "in.txt", "out.txt", "day"},
         "bad value for --min-valid: \"100.0001%\" (a share is at most 100%)"},
        {{"--min-valid", "-1", "in.txt", "out.txt", "day"},
         "bad value for --min-valid: \"-1\" (a count of valid values (20) or a share of the rows of a block (75%))"},
        {{"--min-valid", "2.5", "in.txt", "out.txt", "day"},
         "bad value for --min-valid: \"2.5\" (a count of valid values (20) or a share of the rows of a block (75%))"},
        {{"--min-valid", "5.%", "in.txt", "out.txt", "day"},
         "bad value for --min-valid: \"5.%\" (a share is a percentage with at most four decimals (75%, 66.7%))"},
        {{"--min-valid", "3=0", "in.txt", "out.txt", "day"},
         "bad value for --min-valid: \"3=0\" (columns are numbered from 1)"},
        {{"--year-start", "13", "in.txt", "out.txt", "year"},
         "bad value for --year-start: \"13\" (a month from 1 to 12)"},
        {{"--year-start", "0", "in.txt", "out.txt", "year"},
         "bad value for --year-start: \"0\" (a month from 1 to 12)"},
        {{"--year-start=oct", "in.txt", "out.txt", "year"},
         "bad value for --year-start: \"oct\" (a month from 1 to 12)"},
        {{"in.txt", "out.txt", "year", "--year-start"}, "bad value for --year-start: \"\" (a month from 1 to 12)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        temp_dir dir;
        dir.write("in.txt", "Station\n2001 1 1 1 5\n");
        const run_result run = checked_run(dir, c.args);
        EXPECT_EQ(run.out, banner + c.message + "\r\n" + usage + try_help);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_FALSE(dir.exists("out.txt"));
    }
}

// The words of the calendar in any letter case and in the plural are those words.
TEST(CalendarWord, IsTakenInAnyCaseAndInThePlural) {
    const struct {
        std::string word;
        std::string as;
    } cases[] = {{"Day", "day"},      {"days", "day"},   {"DAYS", "day"},
                 {"Months", "month"}, {"years", "year"}, {"YEAR", "year"}};
    temp_dir dir;
    dir.write("in.txt", "Station\n2001 1 1 23 1\n2001 1 1 24 2\n2001 1 2 1 3\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const run_result expected = run_that_may_warn(dir, {"in.txt", "expected.txt", c.as});
        const run_result run = run_that_may_warn(dir, {"in.txt", "out.txt", c.word});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(run.err, expected.err);
        EXPECT_EQ(dir.read("out.txt"), dir.read("expected.txt"));
    }
}

// Known once the table is open: the result is emptied, nothing is averaged.
TEST(ColumnBeyondTheTable, EndsWith1AndEmptiesTheResult) {
    // The message names the highest column that was asked for: 4 for sum=2,4 and 12 for 2=1,9-12.
    // In the last case the counts 1 and 2 are given behind the interval, so column 3 is beyond the
    // table although the rows do hold a third value.
    const struct {
        std::vector<std::string> args;
        // The columns as the program prints them before the message: found in the table, or as
        // given on the command line.
        std::string columns_shown;
        std::string message;
    } cases[] = {
        {{"--stat", "sum=2,4", "in.txt", "out.txt", "day"},
         "3",
         "column 4 named by --stat or --min-valid is beyond "
         "the 3 data columns of the table"},
        {{"--min-valid", "2=1,9-12", "in.txt", "out.txt", "24"},
         "3",
         "column 12 named by --stat or --min-valid is beyond the 3 data columns of the table"},
        {{"--stat", "sum=3", "in.txt", "out.txt", "day", "1", "2"},
         "2",
         "column 3 named by --stat or --min-valid is beyond the 2 data columns of the table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        temp_dir dir;
        dir.write("in.txt", "Station\n2001 1 1 1 5 6 7\n2001 1 1 2 5 6 7\n");
        // Something has to be in the out-file beforehand, or the test could not tell an emptied
        // result from one that was never touched.
        dir.write("out.txt", "an earlier result\n");
        const run_result run = checked_run(dir, c.args);
        EXPECT_EQ(run.out, banner + c.columns_shown + " columns \r\n" + c.message + "\r\n");
        EXPECT_EQ(run.exit_code, 1);
        // The read gives an optional, so an empty file passes but a deleted one does not.
        EXPECT_EQ(dir.read("out.txt"), "");
    }
}

// The number as given, however large.
TEST(ColumnBeyondTheTable, IsNamedAsGiven) {
    temp_dir dir;
    dir.write("in.txt", "Station\n2001 1 1 1 5\n");
    // The number is 2^64 - 1, the largest that 64 unsigned bits hold. Adding 1 to it or storing it
    // in a signed type would change it, and the message would then name another column or the
    // check would let it pass.
    const run_result run = checked_run(dir, {"--stat", "sum=18446744073709551615", "in.txt", "out.txt", "day"});
    EXPECT_EQ(run.out, banner + "1 columns \r\ncolumn 18446744073709551615 named by --stat or --min-valid is beyond "
                                "the 1 data columns of the table\r\n");
    EXPECT_EQ(run.exit_code, 1);
}

// One table that is run twice, with and without --strict; the case says only what the strict run
// adds.
struct calendar_strict_case {
    std::string name;
    friend void PrintTo(const calendar_strict_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> options;
    std::string interval;
    std::string input;
    std::string report;  // standard error, its lines ending in LF here
    // A run with findings ends with 4, which is what nearly all cases expect; a table without
    // findings has an empty report and sets 0.
    int exit_code = 4;
};

class CalendarStrict : public ::testing::TestWithParam<calendar_strict_case> {};

TEST_P(CalendarStrict, IsReportedAndChangesNothingElse) {
    const calendar_strict_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    const run_result plain = stepavg_test::run_stepavg(dir.path(), arguments(c.options, c.interval));
    const std::optional<std::string> plain_result = dir.read("out.txt");
    std::vector<std::string> strict_options = c.options;
    strict_options.push_back("--strict");
    const run_result strict = stepavg_test::run_stepavg(dir.path(), arguments(strict_options, c.interval));
    EXPECT_EQ(strict.err, with_crlf(c.report));
    EXPECT_EQ(strict.exit_code, c.exit_code);
    EXPECT_EQ(strict.out, plain.out);
    EXPECT_EQ(dir.read("out.txt"), plain_result);
    // Without --strict the same findings are warnings, and the run ends as it would without them.
    EXPECT_EQ(plain.err, with_crlf(as_warnings(c.report)));
    EXPECT_EQ(plain.exit_code, 0);
}

// Whole days of hourly rows from `first` (a day of January 2001), `count` of them.
std::string whole_days(int first, int count) {
    std::string rows;
    for (int day = first; day < first + count; ++day) {
        // Hours 1 to 24 join up with hour 1 of the next day at a step of one hour, so the days
        // built here cause no finding of their own. Days past 31 would not be valid dates in
        // January, so first + count should stay within 32.
        for (int hour = 1; hour <= 24; ++hour)
            rows += "2001 1 " + std::to_string(day) + " " + std::to_string(hour) + " 1\n";
    }
    return rows;
}

const calendar_strict_case calendar_strict_cases[] = {
    {"whole_days_report_nothing", {}, "day", "Station\n" + whole_days(1, 3), "", 0},
    // Each short block counts: the first and the last day here.
    {"days_that_the_table_covers_in_part",
     {},
     "day",
     "Station\n2001 1 1 22 1\n2001 1 1 23 2\n2001 1 1 24 3\n" + whole_days(2, 1) + "2001 1 3 1 5\n2001 1 3 2 7\n",
     "stepavg: in.txt:2: the block dated 2001 1 1 24 has 3 rows, fewer than the 24 that its day holds at the "
     "table's time step, 2 times\n"},
    {"month_of_daily_rows_in_part",
     {},
     "month",
     "Station\n2001 2 1 24 1\n2001 2 2 24 2\n",
     "stepavg: in.txt:2: the block dated 2001 2 2 24 has 2 rows, fewer than the 28 that its month holds at the "
     "table's time step\n"},
    {"date_going_back",
     {},
     "day",
     "Station\n" + whole_days(1, 2) + "2001 1 1 24 1\n" + whole_days(3, 1),
     "stepavg: in.txt:50: the time step changes from 1 hour to -24 hours (a row missing, doubled or out of order), "
     "2 times\n"
     "stepavg: in.txt:50: the date 2001 1 1 24 goes back to an earlier day than the row before it: the rows from it on "
     "begin a new block\n"
     "stepavg: in.txt:50: the block dated 2001 1 1 24 has 1 row, fewer than the 24 that its day holds at the "
     "table's time step\n"},
    {"water_year_going_back",
     {"--year-start", "10"},
     "year",
     "Station\n2001 10 1 24 1\n2001 11 1 24 2\n2001 9 1 24 3\n2001 12 1 24 4\n",
     "stepavg: in.txt:4: the time step changes from 1 month to -2 months (a row missing, doubled or out of order), "
     "2 times\n"
     "stepavg: in.txt:4: the date 2001 9 1 24 goes back to an earlier year than the row before it: the rows from it on "
     "begin a new block\n"
     "stepavg: in.txt:2: the block dated 2001 11 1 24 has 2 rows, fewer than the 12 that its year holds at the "
     "table's time step, 3 times\n"},
    // The table's step is known before the first block is written, however few rows it holds.
    {"first_day_of_one_row",
     {},
     "day",
     "Station\n2001 1 1 24 1\n" + whole_days(2, 2),
     "stepavg: in.txt:2: the block dated 2001 1 1 24 has 1 row, fewer than the 24 that its day holds at the "
     "table's time step\n"},
    {"two_days_of_one_row",
     {},
     "days",
     "Station\n2001 1 1 24 1\n2001 1 2 24 1\n" + whole_days(3, 2),
     "stepavg: in.txt:3: the first two rows are 24 hours apart, but the table's time step is 1 hour (the most "
     "frequent among its first 1000 rows)\n"
     "stepavg: in.txt:4: the time step changes from 24 hours to 1 hour (a row missing, doubled or out of order)\n"
     "stepavg: in.txt:2: the block dated 2001 1 1 24 has 1 row, fewer than the 24 that its day holds at the "
     "table's time step, 2 times\n"},
    {"day_blocks_of_monthly_rows",
     {},
     "day",
     "Station\n2001 1 1 24 1\n2001 2 1 24 2\n2001 3 1 24 3\n",
     "stepavg: in.txt: the table's time step is 1 month: each day block holds one row\n"},
};
// The case with the exit code 0 keeps the others honest: it shows that whole days alone produce no
// report.
INSTANTIATE_TEST_SUITE_P(Strict, CalendarStrict, ::testing::ValuesIn(calendar_strict_cases),
                         case_name<calendar_strict_case>);

// About 17 MB of hourly rows over 70 years, enough for several threads to pay: days of 24
// rows from hour 1 to 24, a missing value now and then, a gap of days and hours, a doubled
// hour, a date that goes back and, near the end, a text that stops the run.
std::string long_hourly_table() {
    // Two header rows, the second with the column names, so the search for the first data row has
    // to pass a line with several words.
    std::string table = "Station\nyear month day hour a b c\n";
    const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counts hours rather than lines written, as it also moves on for the hours left out in 1990.
    // The values derive from it, so each run of the test builds the same table.
    long row = 0;
    for (int year = 1950; year < 2020; ++year) {
        // The rule of the Gregorian calendar: 2000 is a leap year because 400 divides it.
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        for (int month = 1; month <= 12; ++month) {
            const int days = month_days[month - 1] + (month == 2 && leap ? 1 : 0);
            for (int day = 1; day <= days; ++day) {
                // Leaves out 5 to 19 March 1980, whole days within a month: a month block goes on
                // across the gap, while day blocks have no record for it.
                if (year == 1980 && month == 3 && day > 4 && day < 20) continue;
                for (int hour = 1; hour <= 24; ++hour) {
                    ++row;
                    // Leaves out hours 8 to 12, so this day has 19 rows and blocks of 24 rows no
                    // longer line up with the days from here on.
                    if (year == 1990 && month == 6 && day == 1 && hour > 7 && hour < 13) continue;
                    const std::string date = std::to_string(year) + " " + std::to_string(month) + " " +
                                             std::to_string(day) + " " + std::to_string(hour);
                    // Every seventh value is missing. As 7 does not divide 24, the missing hour
                    // shifts from day to day, and a day has three or four of them. The fraction .5
                    // makes the values more than plain integers.
                    const std::string a = row % 7 == 0 ? "-9999" : std::to_string(row % 1000) + ".5";
                    const std::string line =
                        date + " " + a + " " + std::to_string(row % 13) + " " + std::to_string(1000 + row % 97) + "\n";
                    table += line;
                    // The same line twice gives a step of 0 in the middle of the table and a day
                    // of 25 rows.
                    if (year == 2000 && month == 7 && day == 3 && hour == 5) table += line;
                    // A single row from the previous year in the middle of a January day. For day
                    // and month blocks it ends the block, forms one of its own and makes the rest
                    // of January begin another; for years from October it stays inside the same
                    // year and splits nothing.
                    if (year == 2010 && month == 1 && day == 9 && hour == 12) table += "2009 12 31 24 1 2 3\n";
                }
            }
        }
    }
    // The text NA stops the run near the end of the table, and the valid row behind it must not be
    // averaged. With several threads, rows behind the stop may be within reach of another thread,
    // so the result shows whether they were kept out.
    return table + "2020 1 1 1 NA 1 1\n2020 1 1 2 1 1 1\n";
}

// A choice of options and blocks; the number of threads is not part of it, as the test runs each
// mode with both numbers.
struct threads_mode {
    std::string name;
    friend void PrintTo(const threads_mode& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> options;
    std::string interval;
};

class CalendarThreads : public ::testing::TestWithParam<threads_mode> {};

// The warnings too, and the findings of --strict: a run on one thread and one on eight.
TEST_P(CalendarThreads, GiveTheBytesOfOneThread) {
    const threads_mode& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", long_hourly_table());
    const auto run_on = [&](const char* threads, const char* out, bool strict) {
        std::vector<std::string> args = {"--threads", threads};
        if (strict) args.push_back("--strict");
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"in.txt", out, c.interval});
        return strict ? stepavg_test::run_stepavg(dir.path(), args, {}) : run_that_may_warn(dir, args);
    };
    const run_result one_run = run_on("1", "one.txt", false);
    const run_result many_run = run_on("8", "many.txt", false);
    EXPECT_EQ(one_run.exit_code, 0);
    EXPECT_EQ(many_run.exit_code, 0);
    EXPECT_EQ(many_run.out, one_run.out);
    // The table stops at a text: that is a warning at least.
    EXPECT_NE(one_run.err.find("the averaging stopped at \"NA\""), std::string::npos) << one_run.err;
    EXPECT_EQ(many_run.err, one_run.err);
    const std::optional<std::string> one_result = dir.read("one.txt");
    ASSERT_TRUE(one_result);
    EXPECT_GT(one_result->size(), 1000U);
    EXPECT_TRUE(same_bytes(dir.read("many.txt").value_or(""), *one_result));

    const run_result one_strict = run_on("1", "one.txt", true);
    const run_result many_strict = run_on("8", "many.txt", true);
    EXPECT_EQ(one_strict.exit_code, 4);
    EXPECT_EQ(many_strict.exit_code, 4);
    EXPECT_EQ(many_strict.err, one_strict.err);
    EXPECT_EQ(as_warnings(one_strict.err), one_run.err);
}

const threads_mode threads_modes[] = {
    {"days", {}, "day"},
    {"months_with_sums_and_a_share", {"--stat", "sum=2", "--min-valid", "75%=1"}, "month"},
    {"water_years_with_extremes",
     {"--year-start", "10", "--stat", "min=1", "--stat", "max=3", "--min-valid", "8000"},
     "year"},
    {"rows_with_counts_and_sums", {"--stat", "count=1", "--stat", "sum=2-3", "--min-valid", "90%"}, "24"},
    {"days_in_csv_named_by_their_period", {"--format", "csv", "--closing", "--missing", "NA"}, "day"},
};
// Each mode builds the long table anew and averages it twice, which makes these the tests with by
// far the most data here.
INSTANTIATE_TEST_SUITE_P(Threads, CalendarThreads, ::testing::ValuesIn(threads_modes), case_name<threads_mode>);

}  // namespace
}  // namespace stepavg_e2e
