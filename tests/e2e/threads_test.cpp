// --threads: any number of threads gives the bytes of one thread, on tables large enough to
// be read in parallel, from a file and through a pipe, with and without the irregular rows
// that hand the reading back to one thread, and with --strict the same findings and exit code;
// a count that is none ends the run before any file is touched.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

// About 17 MB of hourly rows of three columns: enough for two threads to pay.
constexpr std::size_t rows = 624000;

std::string hourly_unit() {
    std::string unit;
    for (int hour = 1; hour <= 24; ++hour) {
        unit += "2001 1 1 ";
        unit += std::to_string(hour);
        unit += hour % 5 == 0 ? "\t-9999 1013.25 0.5\n" : "\t-3.5 1012.75 12\r\n";
    }
    return unit;
}

struct threads_case {
    std::string name;
    friend void PrintTo(const threads_case& c, std::ostream* os) { *os << c.name; }
    std::string tail;          // behind the regular rows
    std::string unit_extra{};  // rows of each day behind its 24 regular ones
};

class ManyThreads : public ::testing::TestWithParam<threads_case> {};

TEST_P(ManyThreads, GiveTheBytesOfOneThread) {
    const threads_case& c = GetParam();
    temp_dir dir;
    const std::string unit = hourly_unit() + c.unit_extra;
    dir.write_repeated("in.txt", "Station\nyear month day hour t p r\n", unit, rows / 24, c.tail);
    const run_result one = checked_run(dir, {"--threads", "1", "in.txt", "one.txt", "24"});
    const std::optional<std::string> one_result = dir.read("one.txt");
    ASSERT_TRUE(one_result);
    for (const char* threads : {"2", "5", "16"}) {
        SCOPED_TRACE(threads);
        const run_result many = checked_run(dir, {"--threads", threads, "in.txt", "many.txt", "24"});
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.exit_code, one.exit_code);
        EXPECT_TRUE(same_bytes(*dir.read("many.txt"), *one_result));
    }
    const run_result by_default = checked_run(dir, {"in.txt", "default.txt", "24"});
    EXPECT_EQ(by_default.out, one.out);
    EXPECT_TRUE(same_bytes(*dir.read("default.txt"), *one_result));

    // Through a pipe: one thread cuts the stream into chunks, the others read them.
    run_options piped;
    piped.standard_input = *dir.read("in.txt");
    const run_result one_piped =
        stepavg_test::run_stepavg(dir.path(), {"--threads", "1", "-", "one_piped.txt", "24"}, piped);
    const std::optional<std::string> one_piped_result = dir.read("one_piped.txt");
    ASSERT_TRUE(one_piped_result);
    for (const char* threads : {"3", "16"}) {
        SCOPED_TRACE(std::string("piped, ") + threads);
        const run_result many =
            stepavg_test::run_stepavg(dir.path(), {"--threads", threads, "-", "many.txt", "24"}, piped);
        EXPECT_EQ(many.out, one_piped.out);
        EXPECT_EQ(many.err, one_piped.err);
        EXPECT_EQ(many.exit_code, one_piped.exit_code);
        EXPECT_TRUE(same_bytes(*dir.read("many.txt"), *one_piped_result));
    }

    // --strict: the findings on standard error and the exit code of one thread, the result
    // that of the run without it.
    const run_result one_strict =
        stepavg_test::run_stepavg(dir.path(), {"--strict", "--threads", "1", "in.txt", "one.txt", "24"});
    for (const char* threads : {"2", "5", "16"}) {
        SCOPED_TRACE(std::string("strict, ") + threads);
        const run_result many =
            stepavg_test::run_stepavg(dir.path(), {"--strict", "--threads", threads, "in.txt", "many.txt", "24"});
        EXPECT_EQ(many.out, one_strict.out);
        EXPECT_EQ(many.err, one_strict.err);
        EXPECT_EQ(many.exit_code, one_strict.exit_code);
        EXPECT_TRUE(same_bytes(*dir.read("many.txt"), *one_result));
    }
    const run_result one_piped_strict =
        stepavg_test::run_stepavg(dir.path(), {"--strict", "--threads", "1", "-", "one_piped.txt", "24"}, piped);
    for (const char* threads : {"3", "16"}) {
        SCOPED_TRACE(std::string("strict, piped, ") + threads);
        const run_result many =
            stepavg_test::run_stepavg(dir.path(), {"--strict", "--threads", threads, "-", "many.txt", "24"}, piped);
        EXPECT_EQ(many.out, one_piped_strict.out);
        EXPECT_EQ(many.err, one_piped_strict.err);
        EXPECT_EQ(many.exit_code, one_piped_strict.exit_code);
        EXPECT_TRUE(same_bytes(*dir.read("many.txt"), *one_piped_result));
    }
}

const threads_case threads_cases[] = {
    {"regular_rows", ""},
    {"last_row_without_line_end", "2001 1 2 1\t1 2 3"},
    {"short_row_near_the_end", "2001 1 2 1\t1 2\n2001 1 2 2\t4 5 6\n2001 1 2 3\t7 8 9\n"},
    {"text_that_is_no_number", "2001 1 2 1\tNA 2 3\n2001 1 2 2\t4 5 6\n"},
    {"end_of_file_byte", "2001 1 2 1\t1 2 3\n\x1a"
                         "2001 1 2 2\t4 5 6\n"},
    {"long_rows_and_blank_lines", "\n\n2001 1 2 1\t1 2 3 4 5 # remark\n   \n2001 1 2 2\t1e3 2.5e-1 -0\n"},
    // With --strict, findings in every chunk: a row dated 0 0 0 0, a doubled row, values too
    // large for a double; the blocks of 24 rows drift across the days of 27.
    {"findings_in_every_chunk", "2001 1 2 1\t1 2 3\n",
     "0 0 0 0\t1 2 3\n2001 1 1 24\t4 5 6\n2001 1 2 1\t1e999 -1e999 7\n"},
    {"last_row_cut_off_behind_findings", "2001 1 2 1\t1 2", "2001 1 1 24\t1 2 3 4\n"},
};
INSTANTIATE_TEST_SUITE_P(Threads, ManyThreads, ::testing::ValuesIn(threads_cases), case_name<threads_case>);

TEST(ThreadCount, ThatIsNoCountPrintsUsageAndEndsWith1) {
    const struct {
        std::vector<std::string> args;
        std::string value_shown;
    } cases[] = {
        {{"--threads", "0", "in.txt", "out.txt", "24"}, "0"},
        {{"--threads=x", "in.txt", "out.txt", "24"}, "x"},
        {{"--threads=-2", "in.txt", "out.txt", "24"}, "-2"},
        {{"--threads", "4097", "in.txt", "out.txt", "24"}, "4097"},
        {{"--threads", "99999999999", "in.txt", "out.txt", "24"}, "99999999999"},
        {{"in.txt", "out.txt", "24", "--threads"}, "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        temp_dir dir;
        dir.write("in.txt", "Station\n2001 1 1 1 5\n");
        const run_result run = checked_run(dir, c.args);
        EXPECT_EQ(run.out,
                  banner + "--threads needs a count from 1 to 4096, not " + c.value_shown + "\r\n" + usage + try_help);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_FALSE(dir.exists("out.txt"));
    }
}

}  // namespace
}  // namespace stepavg_e2e
