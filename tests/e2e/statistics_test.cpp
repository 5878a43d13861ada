// The statistic of each column (--stat): mean, sum, min, max and count of the valid values, for
// the columns named, in blocks by the calendar and by rows, with their closing records; the
// names of the fields where a column shows several.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar_run.hpp"
#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

// One column without any valid value.
const std::string all_missing_rows = "2001 1 1 1 -9999\n2001 1 1 2 -999\n2001 1 2 1 -1e5\n";

const calendar_case statistic_cases[] = {
    {"mean",
     {"--stat", "mean"},
     "day",
     statistic_rows,
     "mean values (days)",
     "2001\t1\t1\t3\t3.5\t-9999\r\n2001\t1\t2\t2\t-1\t0.25\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t2\t0.25\r\n"},
    {"sum",
     {"--stat", "sum"},
     "day",
     statistic_rows,
     "sum values (days)",
     "2001\t1\t1\t3\t7\t-9999\r\n2001\t1\t2\t2\t-1\t0.5\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t6\t0.5\r\n"},
    {"min",
     {"--stat", "min"},
     "day",
     statistic_rows,
     "min values (days)",
     "2001\t1\t1\t3\t2\t-9999\r\n2001\t1\t2\t2\t-1\t-3.5\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t-1\t-3.5\r\n"},
    {"max",
     {"--stat", "max"},
     "day",
     statistic_rows,
     "max values (days)",
     "2001\t1\t1\t3\t5\t-9999\r\n2001\t1\t2\t2\t-1\t4\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t5\t4\r\n"},
    // A count is never missing.
    {"count",
     {"--stat", "count"},
     "day",
     statistic_rows,
     "count values (days)",
     "2001\t1\t1\t3\t2\t0\r\n2001\t1\t2\t2\t1\t2\r\n2001\t1\t3\t1\t0\t0\r\n0\t0\t0\t0\t3\t2\r\n"},
    // n rows: the third block is complete, the missing values still take no part.
    {"sum_of_n_rows",
     {"--stat", "sum"},
     "2",
     statistic_rows,
     "sum values (2 intervals)",
     "2001\t1\t1\t2\t2\t-9999\r\n2001\t1\t2\t1\t4\t4\r\n2001\t1\t3\t1\t-9999\t-3.5\r\n0\t0\t0\t0\t6\t0.5\r\n"},
    {"max_of_n_rows_drops_the_incomplete_block",
     {"--stat", "max"},
     "4",
     statistic_rows,
     "max values (4 intervals)",
     "2001\t1\t2\t1\t5\t4\r\n0\t0\t0\t0\t5\t4\r\n"},
    // With no valid value in any block the closing record shows 0, as the mean always has.
    {"all_missing_sum",
     {"--stat", "sum"},
     "day",
     all_missing_rows,
     "sum values (days)",
     "2001\t1\t1\t2\t-9999\r\n2001\t1\t2\t1\t-9999\r\n0\t0\t0\t0\t0\r\n"},
    {"all_missing_min",
     {"--stat", "min"},
     "day",
     all_missing_rows,
     "min values (days)",
     "2001\t1\t1\t2\t-9999\r\n2001\t1\t2\t1\t-9999\r\n0\t0\t0\t0\t0\r\n"},
    {"all_missing_max",
     {"--stat", "max"},
     "day",
     all_missing_rows,
     "max values (days)",
     "2001\t1\t1\t2\t-9999\r\n2001\t1\t2\t1\t-9999\r\n0\t0\t0\t0\t0\r\n"},
    {"all_missing_count",
     {"--stat", "count"},
     "day",
     all_missing_rows,
     "count values (days)",
     "2001\t1\t1\t2\t0\r\n2001\t1\t2\t1\t0\r\n0\t0\t0\t0\t0\r\n"},
    // Numbers as the means are written: 6 digits, three-digit exponents, 1.#INF.
    {"sums_and_counts_in_the_number_form",
     {"--stat", "sum=1", "--stat", "count=2"},
     "day",
     "2001 1 1 1 999999 1\n2001 1 1 2 1 1\n2001 1 2 1 1e999 1\n",
     "values (days; sum: 1; count: 2)",
     "2001\t1\t1\t2\t1e+006\t2\r\n2001\t1\t2\t1\t1.#INF\t1\r\n0\t0\t0\t0\t1.#INF\t3\r\n"},
    // A statistic for some columns; a later --stat wins for the columns it names.
    {"statistic_per_column",
     {"--stat", "sum=2", "--stat", "min=3", "--stat=max=1,4-5", "--stat", "mean=5"},
     "day",
     "2001 1 1 1 1 2 3 4 5\n2001 1 1 2 3 4 -1 8 9\n2001 1 2 1 -9999 -9999 -9999 -9999 -9999\n",
     "values (days; mean: 5; sum: 2; min: 3; max: 1, 4)",
     "2001\t1\t1\t2\t3\t6\t-1\t8\t7\r\n2001\t1\t2\t1\t-9999\t-9999\t-9999\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t3\t6\t-1\t8\t7\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Statistics, CalendarRun, ::testing::ValuesIn(statistic_cases), case_name<calendar_case>);

// A table for other tools shows a field per column and statistic, in the order given, each
// named by its column and, but for the mean, "_" and the statistic.
TEST(StatisticNames, NameAFieldPerColumnAndStatistic) {
    const struct {
        std::vector<std::string> options;
        std::string header;
    } cases[] = {
        {{"--stat", "mean,min,max"}, "year,month,day,hour,flow,flow_min,flow_max,rain,rain_min,rain_max"},
        {{"--stat", "p90,std=1", "--stat", "median,p2.50,first,last=2"},
         "year,month,day,hour,flow_p90,flow_std,rain_median,rain_p2.5,rain_first,rain_last"},
        // A later --stat replaces the whole list of the columns it names.
        {{"--stat", "sum,count=2", "--stat", "max=2"}, "year,month,day,hour,flow,rain_max"},
        {{"--stat", "max,mean=2"}, "year,month,day,hour,flow,rain_max,rain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        temp_dir dir;
        dir.write("in.txt", "year month day hour flow rain\n2001 1 1 1 1 2\n2001 1 1 2 3 4\n");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--format", "csv", "in.txt", "out.csv", "2"});
        const run_result run = checked_run(dir, args);
        EXPECT_EQ(run.exit_code, 0);
        const std::string result = dir.read("out.csv").value_or("");
        EXPECT_EQ(result.substr(0, result.find('\n')), c.header);
    }
}

}  // namespace
}  // namespace stepavg_e2e
