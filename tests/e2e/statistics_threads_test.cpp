// The statistics on many threads give the bytes of one thread, from a file and through a
// pipe: exact sums and means whatever the chunks that added them, standard deviations, and
// the order statistics and first and last values of blocks whose rows span several chunks.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "statistics_truth.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

using kind = value_maker::kind;

// About 19 MB of hourly rows: enough for two threads to pay, one per 8 MiB, and so read in
// chunks.
constexpr int rows = 360000;

struct threads_case {
    std::string name;
    friend void PrintTo(const threads_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> options;
    std::string interval;
};

class StatisticsOnManyThreads : public ::testing::TestWithParam<threads_case> {};

TEST_P(StatisticsOnManyThreads, GiveTheBytesOfOneThread) {
    const threads_case& c = GetParam();
    static const std::string table = value_maker(11).table(
        {kind::tenths, kind::magnitudes, kind::cancelling, kind::zeros}, {"t", "m", "c", "z"}, rows, true);
    ASSERT_GT(table.size(), std::size_t{16} << 20);
    temp_dir dir;
    dir.write("in.txt", table);
    const auto run = [&](const std::string& threads, bool piped) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--threads", threads, piped ? "-" : "in.txt", "out.txt", c.interval});
        run_options options;
        if (piped) options.standard_input = table;
        const run_result result = stepavg_test::run_stepavg(dir.path(), args, options);
        EXPECT_FALSE(result.timed_out);
        return std::make_pair(result, dir.read("out.txt").value_or("(no result)"));
    };
    for (const bool piped : {false, true}) {
        const auto [one, one_result] = run("1", piped);
        ASSERT_EQ(one.exit_code, 0) << one.err;
        // As many threads as the table pays for: two of a file, as many of a pipe as its bytes
        // pay for as they come through.
        SCOPED_TRACE(piped ? "piped" : "from a file");
        const auto [many, many_result] = run("16", piped);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.exit_code, one.exit_code);
        EXPECT_TRUE(same_bytes(many_result, one_result));
    }
}

const threads_case threads_cases[] = {
    // Blocks of about 2 MB: each spans several chunks of a file and of a pipe.
    {"blocks_across_chunks",
     {"--format", "csv", "--closing", "--stat", "sum,mean,std,median,p90,p2.5,first,last,min,max,count"},
     "40000"},
    {"days", {"--format", "csv", "--closing", "--stat", "sum,mean,std,p90"}, "day"},
    {"medians_in_the_model_form", {"--stat", "median"}, "day"},
    // Means alone, exact: many blocks in each chunk, the one at each seam written by the
    // writing step, missing values, the closing row.
    {"means_alone", {"--format", "csv", "--closing", "--missing", "NA"}, "24"},
    {"means_alone_of_days_in_the_model_form", {}, "day"},
};
INSTANTIATE_TEST_SUITE_P(Threads, StatisticsOnManyThreads, ::testing::ValuesIn(threads_cases), case_name<threads_case>);

}  // namespace
}  // namespace stepavg_e2e
