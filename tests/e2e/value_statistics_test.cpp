// The statistics of a block's values beyond its sums (--stat std, median, pN, first, last),
// several of a column in one table, and sums and means rounded once, through the program: each
// case the whole CSV table of one run with its closing row, or the model's form where it differs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

// Three days of two columns: the first with a missing value, a tie and negative zeros; the
// second of one valid value in the first column, none in the second; the third of values whose
// sum in row order loses the small ones (1e16 + 1 + 1 is 1e16 there, exactly 1e16 + 2).
const std::string value_rows = "2001 1 1 1 3 -0\n"
                               "2001 1 1 2 -9999 0\n"
                               "2001 1 1 3 1 2\n"
                               "2001 1 1 4 3 -0\n"
                               "2001 1 2 1 7.5 -9999\n"
                               "2001 1 2 2 -9999 -9999\n"
                               "2001 1 3 1 1e16 0.1\n"
                               "2001 1 3 2 1 0.1\n"
                               "2001 1 3 3 1 0.1\n";

// The expected values were worked out with exact rationals, apart from the program.
struct value_case {
    std::string name;
    friend void PrintTo(const value_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> options;
    std::string rows;  // every row of the CSV result behind its header, the closing row included
};

const value_case value_cases[] = {
    // Sums and means rounded once: the exact sum of three 0.1 divided by three is the double 0.1.
    {"sum_and_mean_rounded_once",
     {"--stat", "sum,mean"},
     "2001-01-01,2001,1,1,4,7,2.3333333333333335,2,0.5\n"
     "2001-01-02,2001,1,2,2,7.5,7.5,,\n"
     "2001-01-03,2001,1,3,3,10000000000000002,3333333333333334,0.30000000000000004,0.1\n"
     ",0,0,0,0,10000000000000016,1428571428571431,2.3,0.32857142857142857\n"},
    // std: missing below two values; from the exact sums of the values and of their squares.
    {"std",
     {"--stat", "std"},
     "2001-01-01,2001,1,1,4,1.1547005383792515,1\n"
     "2001-01-02,2001,1,2,2,,\n"
     "2001-01-03,2001,1,3,3,5773502691896257,0\n"
     ",0,0,0,0,3779644730092271,0.7387247699341655\n"},
    // The median and percentiles interpolate between the closest ranks; -0 sorts before +0,
    // and between the two, as between two -0 below the middle, numpy's interpolation gives +0;
    // the closing row shows them missing.
    {"median_and_percentiles",
     {"--stat", "median,p0,p25,p100"},
     "2001-01-01,2001,1,1,4,3,1,2,3,0,-0,-0,2\n"
     "2001-01-02,2001,1,2,2,7.5,7.5,7.5,7.5,,,,\n"
     "2001-01-03,2001,1,3,3,1,1,1,1e+16,0.1,0.1,0.1,0.1\n"
     ",0,0,0,0,,,,,,,,\n"},
    {"first_last_and_count",
     {"--stat", "first,last,count"},
     "2001-01-01,2001,1,1,4,3,3,3,-0,-0,4\n"
     "2001-01-02,2001,1,2,2,7.5,7.5,1,,,0\n"
     "2001-01-03,2001,1,3,3,1e+16,1,3,0.1,0.1,3\n"
     ",0,0,0,0,3,1,7,-0,0.1,7\n"},
    // --min-valid gates every statistic but the count; the closing row takes the blocks that
    // show a value of each field: the count every block's (7 in the first column, of which the
    // other statistics took 6).
    {"valid_minimum_gates_all_but_the_count",
     {"--stat", "median,std,first,count", "--min-valid", "2"},
     "2001-01-01,2001,1,1,4,3,1.1547005383792515,3,3,0,1,-0,4\n"
     "2001-01-02,2001,1,2,2,,,,1,,,,0\n"
     "2001-01-03,2001,1,3,3,1,5773502691896257,1e+16,3,0.1,0,0.1,3\n"
     ",0,0,0,0,,4082482904638629.5,3,7,,0.7387247699341655,-0,7\n"},
};

class ValueStatistics : public ::testing::TestWithParam<value_case> {};

TEST_P(ValueStatistics, WriteEachBlockAndTheClosingRow) {
    const value_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", "Station\n" + value_rows);
    std::vector<std::string> args = {"--quiet", "--format", "csv", "--closing"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    for (const char* threads : {"1", "3"}) {
        std::vector<std::string> run_args = args;
        run_args.insert(run_args.end(), {"--threads", threads, "in.txt", "out.csv", "day"});
        const run_result run = stepavg_test::run_stepavg(dir.path(), run_args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const std::string table = dir.read("out.csv").value_or("");
        EXPECT_EQ(table.substr(table.find('\n') + 1), c.rows) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Statistics, ValueStatistics, ::testing::ValuesIn(value_cases), case_name<value_case>);

// The model's form shows a median's closing value missing as it shows any missing value; the
// plain run keeps its sums in row order, a calendar run's are exact.
TEST(ValueStatistics, KeepTheModelsFormAndItsArithmetic) {
    temp_dir dir;
    dir.write("in.txt", "Station\n" + value_rows);
    const run_result median =
        stepavg_test::run_stepavg(dir.path(), {"--quiet", "--stat", "median=1", "in.txt", "out.txt", "day"});
    EXPECT_EQ(median.exit_code, 0) << median.err;
    const std::string result = dir.read("out.txt").value_or("");
    EXPECT_EQ(result.substr(result.find('\n') + 1), "2001\t1\t1\t4\t3\t0.5\r\n2001\t1\t2\t2\t7.5\t-9999\r\n"
                                                    "2001\t1\t3\t3\t1\t0.1\r\n0\t0\t0\t0\t-9999\t0.328571\r\n");
    // A day of the example table whose exact mean, 3.131125, is the double just below it, and
    // whose sum in row order lies just above: the plain run keeps the model's 3.13113, a run by
    // the calendar shows 3.13112.
    const char* discharge[] = {"3.267", "3.255", "3.242", "3.230", "3.218", "3.206", "3.195", "3.183",
                               "3.171", "3.159", "3.147", "3.136", "3.124", "3.113", "3.101", "3.090",
                               "3.078", "3.067", "3.055", "3.044", "3.033", "3.022", "3.011", "3.000"};
    std::string day = "Station\n";
    for (int hour = 1; hour <= 24; ++hour) day += "2001 1 1 " + std::to_string(hour) + " " + discharge[hour - 1] + "\n";
    dir.write("in.txt", day);
    ASSERT_EQ(stepavg_test::run_stepavg(dir.path(), {"--quiet", "in.txt", "rows.txt", "24"}).exit_code, 0);
    EXPECT_EQ(dir.read("rows.txt"), "mean values (24 intervals) from in.txt : Station\r\n"
                                    "2001\t1\t1\t24\t3.13113\r\n0\t0\t0\t0\t3.13113\r\n");
    // Options that ask only for what the plain run does keep its arithmetic.
    ASSERT_EQ(stepavg_test::run_stepavg(dir.path(),
                                        {"--quiet", "--stat", "mean", "--min-valid", "1", "in.txt", "asked.txt", "24"})
                  .exit_code,
              0);
    EXPECT_EQ(dir.read("asked.txt"), dir.read("rows.txt"));
    ASSERT_EQ(stepavg_test::run_stepavg(dir.path(), {"--quiet", "in.txt", "day.txt", "day"}).exit_code, 0);
    EXPECT_EQ(dir.read("day.txt"), "mean values (days) from in.txt : Station\r\n"
                                   "2001\t1\t1\t24\t3.13112\r\n0\t0\t0\t0\t3.13112\r\n");
}

// A deviation of one value is missing in the closing record too, not the 0 that the model's form
// gives a column without a value.
TEST(ValueStatistics, ShowTheClosingDeviationOfOneValueMissing) {
    temp_dir dir;
    dir.write("in.txt", "Station\n2001 1 1 1 5 1\n2001 1 1 2 -9999 2\n2001 1 2 1 -9999 -9999\n");
    const run_result run =
        stepavg_test::run_stepavg(dir.path(), {"--quiet", "--stat", "std", "in.txt", "out.txt", "day"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(dir.read("out.txt"), "std values (days) from in.txt : Station\r\n"
                                   "2001\t1\t1\t2\t-9999\t0.707107\r\n2001\t1\t2\t1\t-9999\t-9999\r\n"
                                   "0\t0\t0\t0\t-9999\t0.707107\r\n");
}

// Exact means lie between the values they average and never overflow: only a shown sum beyond
// a double's range is told of, whichever place it takes in the column's list.
TEST(ValueStatistics, TellOfAnOverflowOnlyWhereAShownSumOverflows) {
    temp_dir dir;
    dir.write("in.txt", "Station\n2001 1 1 1 1e308 1\n2001 1 1 2 1e308 2\n");
    const std::string overflow =
        "stepavg: warning: in.txt: the values of column 1 add up to more than a double holds: a sum or mean of them "
        "is 1.#INF";
    struct overflow_case {
        std::vector<std::string> options;
        std::string record;
        bool told;
    };
    const overflow_case cases[] = {
        {{"--stat", "mean"}, "2001,1,1,2,1e+308,1.5\n", false},
        {{"--stat", "min,sum"}, "2001,1,1,2,1e+308,inf,1,3\n", true},
    };
    for (const overflow_case& c : cases) {
        std::vector<std::string> args = {"--format", "csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"in.txt", "out.csv", "2"});
        const run_result run = stepavg_test::run_stepavg(dir.path(), args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err.find(overflow) != std::string::npos, c.told) << c.options[1] << ": " << run.err;
        const std::string table = dir.read("out.csv").value_or("");
        EXPECT_EQ(table.substr(table.find('\n') + 1), c.record) << c.options[1];
    }
}

}  // namespace
}  // namespace stepavg_e2e
