// The statistics of a CSV result held to the truth of its in-file: sums and means bit for bit
// the exact sum of the doubles rounded once and the exact quotient rounded once, standard
// deviations within one unit in the last place, percentiles and the median by linear
// interpolation between the closest ranks of a plain sort, first and last values, on random
// tables whose values cancel and on the example table, with their closing records; and the
// exact arithmetic of the test itself on sums worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "calendar_run.hpp"
#include "expected_output.hpp"
#include "statistics_truth.hpp"
#include "support/exact_arithmetic.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

using stepavg_test::exact_total_of;
using stepavg_test::within_one_unit_of_the_standard_deviation;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double least_subnormal = std::numeric_limits<double>::denorm_min();
constexpr double two_to_53 = 9007199254740992.0;

TEST(ExactOracle, RoundsSumsAndMeansOnceAsWorkedOutByHand) {
    const struct {
        std::vector<double> values;
        double sum;
        double mean;
    } cases[] = {
        {{1e16, 1.0, -1e16}, 1.0, 1.0 / 3.0},
        // What math.fsum gives, where adding in row order gives 0.9999999999999999; the ten
        // doubles 0.1 sum to 1 + 5.55e-17, whose tenth is the double 0.1 itself.
        {std::vector<double>(10, 0.1), 1.0, 0.1},
        {{1e16, 1.0, 1e-16}, 1.0000000000000002e16, 3333333333333333.5},
        // Ties to even, of the sums and of the means: 2^53 + 1 and its half round down, 2^53 + 3
        // and its half up.
        {{two_to_53, 1.0}, two_to_53, 4503599627370496.0},
        {{two_to_53, 3.0}, two_to_53 + 4.0, 4503599627370498.0},
        // A sum past the largest double is infinite, its mean is not.
        {{1e308, 1e308}, infinity, 1e308},
        {{3 * least_subnormal, least_subnormal}, 4 * least_subnormal, 2 * least_subnormal},
        {{least_subnormal, 0.0}, least_subnormal, 0.0},  // the tie of half the least subnormal, to 0
        {{-0.0, -0.0}, -0.0, -0.0},
        {{-0.0, 0.0}, 0.0, 0.0},
        {{1.0, -1.0}, 0.0, 0.0},
        {{infinity, -5.0, 1e300}, infinity, infinity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(listed(c.values));
        EXPECT_TRUE(field_holds(shortest(exact_total_of(c.values).sum()), exactly(c.sum)));
        EXPECT_TRUE(field_holds(shortest(exact_total_of(c.values).mean()), exactly(c.mean)));
    }
    double in_row_order = 0.0;
    for (int i = 0; i < 10; ++i) in_row_order += 0.1;
    EXPECT_EQ(in_row_order, 0.9999999999999999);
}

// The true deviation lies between two neighbouring doubles, the lower `floor`: both are within
// one unit of it, their outer neighbours are not. Where it is a double (0), so is the one
// below it, if any, and the one above.
TEST(ExactOracle, TellsAStandardDeviationWithinOneUnitFromOneFurther) {
    const struct {
        std::vector<double> values;
        double floor;  // the largest double not above the true deviation
    } cases[] = {
        {{1.0, 2.0, 3.0, 4.0}, 1.2909944487358056},  // sqrt(5/3) = 1.29099444873580562839...
        // n Q - S^2 cancels all but the last bits of the sums of squares: sqrt(2).
        {{1e16, 1e16 + 2.0}, 1.414213562373095},
        {{-997.75, 1e-20}, 705.5157909288778},
        {{5.0, 5.0, 5.0}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(listed(c.values));
        const double above = std::nextafter(c.floor, infinity);
        EXPECT_TRUE(within_one_unit_of_the_standard_deviation(c.floor, c.values));
        EXPECT_TRUE(within_one_unit_of_the_standard_deviation(above, c.values));
        EXPECT_FALSE(within_one_unit_of_the_standard_deviation(std::nextafter(above, infinity), c.values));
        if (c.floor > 0.0) {
            EXPECT_FALSE(within_one_unit_of_the_standard_deviation(std::nextafter(c.floor, 0.0), c.values));
        }
    }
}

TEST(ExactOracle, InterpolatesPercentilesBetweenTheClosestRanks) {
    EXPECT_EQ(percentile_of({4.0, 1.0, 3.0, 2.0}, 50.0), 2.5);
    EXPECT_EQ(percentile_of({4.0, 1.0, 3.0, 2.0}, 90.0), 3.7);
    EXPECT_EQ(percentile_of({4.0, 1.0, 3.0, 2.0}, 100.0), 4.0);
    EXPECT_EQ(percentile_of({7.0}, 2.5), 7.0);
    EXPECT_EQ(percentile_of({1.0, infinity}, 50.0), infinity);
    // numpy's lerp of zeros: -0 + (+0) is +0, +0 - (+0) too, and -0 - (+0) is -0.
    EXPECT_FALSE(std::signbit(percentile_of({0.0, -0.0}, 50.0)));
    EXPECT_FALSE(std::signbit(percentile_of({-0.0, -0.0}, 25.0)));
    EXPECT_TRUE(std::signbit(percentile_of({-0.0, -0.0}, 50.0)));
}

using kind = value_maker::kind;

// A run with --format csv (or tsv) --closing on a random table, or on the example table where `rows`
// is 0, and every field of its result checked.
struct truth_case {
    std::string name;
    friend void PrintTo(const truth_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> options;
    std::string interval;
    std::vector<kind> columns;
    int rows = 0;
    bool gaps = false;  // hours left out, so that days differ in their rows
    std::size_t min_valid = 1;
    std::uint64_t seed = 1;
    std::string format = "csv";
};

class TrueStatistics : public ::testing::TestWithParam<truth_case> {};

TEST_P(TrueStatistics, OfEveryBlockAndTheClosingRecord) {
    const truth_case& c = GetParam();
    std::vector<std::string> names;
    std::string table;
    if (c.rows == 0) {
        names = {"temperature_degC", "precipitation_mm", "discharge_m3s"};
        std::ifstream example(std::string(STEPAVG_EXAMPLES_DIR) + "/hourly.txt", std::ios::binary);
        table.assign(std::istreambuf_iterator<char>(example), std::istreambuf_iterator<char>());
        ASSERT_FALSE(table.empty());
    } else {
        for (std::size_t i = 0; i < c.columns.size(); ++i) names.push_back("c" + std::to_string(i + 1));
        table = value_maker(c.seed).table(c.columns, names, c.rows, c.gaps);
    }
    temp_dir dir;
    dir.write("in.txt", table);
    std::vector<std::string> args = {"--format", c.format, "--closing"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"in.txt", "out.csv", c.interval});
    const run_result run = run_that_may_warn(dir, args);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::optional<std::string> result = dir.read("out.csv");
    ASSERT_TRUE(result);
    expect_true_statistics(*result, table, names, c.interval, c.min_valid, c.format == "tsv" ? '\t' : ',');
}

const std::vector<kind> summed = {kind::cancelling, kind::magnitudes, kind::tenths,
                                  kind::zeros,      kind::extremes,   kind::infinities};
const std::vector<kind> ordered = {kind::cancelling, kind::magnitudes, kind::tenths, kind::zeros, kind::extremes};
const std::vector<kind> finite = {kind::cancelling, kind::magnitudes, kind::tenths, kind::zeros};
const std::vector<kind> normal = {kind::cancelling, kind::magnitudes, kind::tenths};
const std::string all_statistics = "sum,mean,count,std,min,max,median,p90,p2.5,p0,p100,first,last";
const std::string all_but_count = "sum,mean,std,min,max,median,p90,p2.5,p0,p100,first,last";

const truth_case truth_cases[] = {
    {"sums_and_means_of_7_rows", {"--stat", "sum,mean"}, "7", summed, 2000},
    {"sums_and_means_of_days", {"--stat", "sum,mean,count"}, "day", summed, 2000, true, 1, 2},
    {"sums_alone_of_24_rows", {"--stat", "sum"}, "24", summed, 2000, false, 1, 3},
    // No --stat: the means, exact as the CSV form asks for something new.
    {"means_alone_of_days", {}, "day", summed, 2000, true, 1, 4},
    {"means_alone_of_24_rows_in_tsv", {}, "24", summed, 2000, true, 1, 15, "tsv"},
    {"standard_deviations_of_5_rows", {"--stat", "std,mean"}, "5", normal, 2000, false, 1, 5},
    {"standard_deviations_of_days", {"--stat", "std"}, "day", normal, 2000, true, 1, 6},
    // Mostly missing signed zeros and subnormals: blocks of one value, whose deviation is
    // missing, beside deviations among the subnormals, whose last unit is 2^-1074.
    {"standard_deviations_of_single_values_and_subnormals",
     {"--stat", "std"},
     "5",
     {kind::zeros, kind::zeros},
     2000,
     false,
     1,
     5},
    {"order_statistics_of_9_rows",
     {"--stat", "median,p90,p2.5,p0,p100,first,last,min,max"},
     "9",
     ordered,
     1500,
     false,
     1,
     7},
    {"order_statistics_of_days", {"--stat", "median,p50,p99.5,p12.25,first,last"}, "day", ordered, 1500, true, 1, 8},
    {"least_valid_count_of_6_rows", {"--min-valid", "4", "--stat", all_but_count}, "6", finite, 1500, false, 4, 9},
    {"least_valid_count_of_days", {"--min-valid", "20", "--stat", all_but_count}, "day", finite, 1500, true, 20, 10},
    // A count is shown whatever the least count, so its closing record counts every block, as
    // with --stat count alone.
    {"counts_beside_other_statistics_under_a_least_count",
     {"--min-valid", "20", "--stat", "count,sum"},
     "day",
     finite,
     1500,
     true,
     20,
     10},
    {"minima_maxima_and_counts",
     {"--min-valid", "3", "--stat", "min=1-2", "--stat", "count=3", "--stat", "max=4-5"},
     "8",
     summed,
     1500,
     false,
     3,
     12},
    {"sums_and_means_in_tsv", {"--stat", "sum,mean"}, "day", summed, 1000, true, 1, 13, "tsv"},
    {"example_table_by_days", {"--stat", all_statistics}, "day", {}, 0},
    {"example_table_by_100_rows", {"--stat", "sum,mean,std"}, "100", {}, 0},
    // Every point of the way from a number to an infinity is that infinity, on either side of
    // the middle.
    {"order_statistics_beside_infinities",
     {"--stat", "median,p90,p10,p75,first,last"},
     "6",
     {kind::infinities, kind::infinities},
     600,
     false,
     1,
     14},
};
INSTANTIATE_TEST_SUITE_P(Truth, TrueStatistics, ::testing::ValuesIn(truth_cases), case_name<truth_case>);

// In the model's form: the closing record shows the order statistics missing, as -9999.
const calendar_case model_form_cases[] = {
    {"median",
     {"--stat", "median"},
     "day",
     statistic_rows,
     "median values (days)",
     "2001\t1\t1\t3\t3.5\t-9999\r\n2001\t1\t2\t2\t-1\t0.25\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t-9999\t-9999\r\n"},
    {"percentile",
     {"--stat", "p90"},
     "day",
     statistic_rows,
     "p90 values (days)",
     "2001\t1\t1\t3\t4.7\t-9999\r\n2001\t1\t2\t2\t-1\t3.25\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t-9999\t-9999\r\n"},
    // A day of one value shows no deviation, yet its value takes part in the closing one.
    {"standard_deviation",
     {"--stat", "std"},
     "day",
     statistic_rows,
     "std values (days)",
     "2001\t1\t1\t3\t2.12132\t-9999\r\n2001\t1\t2\t2\t-9999\t5.3033\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t3\t5.3033\r\n"},
    {"first",
     {"--stat", "first"},
     "day",
     statistic_rows,
     "first values (days)",
     "2001\t1\t1\t3\t2\t-9999\r\n2001\t1\t2\t2\t-1\t4\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t2\t4\r\n"},
    {"last",
     {"--stat", "last"},
     "day",
     statistic_rows,
     "last values (days)",
     "2001\t1\t1\t3\t5\t-9999\r\n2001\t1\t2\t2\t-1\t-3.5\r\n2001\t1\t3\t1\t-9999\t-9999\r\n"
     "0\t0\t0\t0\t-1\t-3.5\r\n"},
};
INSTANTIATE_TEST_SUITE_P(OrderStatistics, CalendarRun, ::testing::ValuesIn(model_form_cases), case_name<calendar_case>);

}  // namespace
}  // namespace stepavg_e2e
