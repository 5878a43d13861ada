// The fixed console texts of stepavg, as they arrive: every line end the
// program writes is the byte pair CR LF. Plus small helpers shared by the
// end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_binary.hpp"

namespace stepavg_e2e {

using stepavg_test::background_writer;
using stepavg_test::inherited_fd;
using stepavg_test::run_options;
using stepavg_test::run_result;
using stepavg_test::temp_dir;

inline const std::string banner = "averaging data in Hydrova-input or -output files over <n> intervals\r\n";
inline const std::string usage = "usage: stepavg <in-file> <out-file> <number of intervals> [<n1 headrows{def=3}>] "
                                 "[<n2 data columns{def=1}>]\r\n\r\n";
// Behind the usage text after a mistyped option or option value, only there.
inline const std::string try_help = "Try 'stepavg --help' for the options.\r\n";
inline const std::string interval_rejected = "number of intervals must be greater than 1!\r\n";
inline const std::string no_data_row =
    "no valid row found for analyzing columns (the first row which is beginning with a number)\r\n";
inline const std::string zero_headrows = "0 headrows..\r\n\r\n";
inline const std::string ready = "\r\nready..\r\n";

// "%d columns %s\n": `rest` is the text left behind the count, given with
// its own line ends as "\r\n".
inline std::string columns_line(int count, const std::string& rest = "") {
    return std::to_string(count) + " columns " + rest + "\r\n";
}

// The text as the program writes it: every LF as CR LF.
inline std::string with_crlf(const std::string& text) {
    std::string converted;
    for (const char ch : text) {
        if (ch == '\n') {
            converted += '\r';
        }
        converted += ch;
    }
    return converted;
}

// Standard output of a run that ends normally.
inline std::string normal_stdout(const std::string& columns, int dots, bool headrows_zero = false) {
    return banner + (headrows_zero ? zero_headrows : std::string()) + columns +
           std::string(static_cast<std::size_t>(dots), '.') + ready;
}

// The title that heads the first header row, without that row's text.
inline std::string title(long long intervals, const std::string& in_name) {
    return "mean values (" + std::to_string(intervals) + " intervals) from " + in_name + " : ";
}

// Closing record of a run in which no block was complete.
inline std::string closing_without_blocks(int columns) {
    std::string record = "0\t0\t0\t0";
    for (int k = 0; k < columns; ++k) {
        record += "\t0";
    }
    return record + "\r\n";
}

// Compares long byte strings and names the first differing offset, in place
// of printing megabytes.
inline ::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto offset = static_cast<std::size_t>(mismatch.first - actual.begin());
    const std::size_t from = offset < 40 ? 0 : offset - 40;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " (actual) and " << expected.size()
                                         << " (expected); first difference at byte " << offset
                                         << "\n  actual:   " << ::testing::PrintToString(actual.substr(from, 80))
                                         << "\n  expected: " << ::testing::PrintToString(expected.substr(from, 80));
}

// Runs the binary in `dir`; every run must end by itself and write nothing
// to standard error.
inline run_result checked_run(const temp_dir& dir, const std::vector<std::string>& args,
                              std::optional<inherited_fd> extra = std::nullopt) {
    run_options options;
    options.inherited = extra;
    run_result result = stepavg_test::run_stepavg(dir.path(), args, options);
    EXPECT_FALSE(result.timed_out) << "the run did not end";
    EXPECT_EQ(result.err, "");
    return result;
}

// The lines of a --strict report as the warnings of a run that asks for anything new, which
// ends as it would without them.
inline std::string as_warnings(const std::string& report) {
    std::string warnings;
    std::size_t line = 0;
    while (line < report.size()) {
        const std::size_t end = report.find('\n', line);
        const std::size_t next = end == std::string::npos ? report.size() : end + 1;
        std::string text = report.substr(line, next - line);
        if (text.rfind("stepavg: ", 0) == 0) text.insert(9, "warning: ");
        warnings += text;
        line = next;
    }
    return warnings;
}

// A run that may warn: it ends, and all it writes on standard error are warnings.
inline run_result run_that_may_warn(const temp_dir& dir, const std::vector<std::string>& args) {
    run_result result = stepavg_test::run_stepavg(dir.path(), args, {});
    EXPECT_FALSE(result.timed_out) << "the run did not end";
    std::size_t line = 0;
    while (line < result.err.size()) {
        EXPECT_EQ(result.err.compare(line, 18, "stepavg: warning: "), 0) << result.err;
        const std::size_t end = result.err.find('\n', line);
        line = end == std::string::npos ? result.err.size() : end + 1;
    }
    return result;
}

// A checked run on in.txt, writing out.txt, with `counts` as the arguments
// after those two names.
inline run_result run_with_counts(const temp_dir& dir, const std::vector<std::string>& counts) {
    std::vector<std::string> args = {"in.txt", "out.txt"};
    args.insert(args.end(), counts.begin(), counts.end());
    return checked_run(dir, args);
}

// A table entry: the input, the counts after the two file names, and what
// the run must show and write.
struct input_counts_case {
    std::string name;
    friend void PrintTo(const input_counts_case& c, std::ostream* os) { *os << c.name; }
    std::string input;
    std::vector<std::string> counts;
    std::string expected_stdout;
    std::string expected_result;
};

// Expands each entry of a table into a readable test name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

}  // namespace stepavg_e2e
