// What the end of the averaging writes: a row whose read fails takes no part in any record, in
// every block mode, with every statistic, on one thread and on many; and after a read of the
// input that fails, nothing is written behind the records of the blocks complete before it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "averaging/averaging_plan.hpp"
#include "common/file_descriptor.hpp"
#include "run_control/column_options.hpp"
#include "run_control/run_settings.hpp"
#include "support/averaging_in_memory.hpp"
#include "support/scratch_files.hpp"

namespace {

using stepavg::averaging_plan;
using stepavg::block_period;
using stepavg::run_settings;
using stepavg::testing::average_in_memory;
using stepavg::testing::average_in_memory_in_parallel;
using stepavg::testing::average_in_memory_through_a_pipe;

// Two columns: a day of 20 hourly rows, then 5 rows of the next day, a value missing now and
// then. The rows that fail below fall into that second day, or begin a third.
std::string whole_rows() {
    std::string rows = "Station\nyear month day hour a b\n";
    for (int row = 0; row < 25; ++row) {
        const int day = 1 + row / 20;
        const int hour = 1 + row % 20;
        rows += "2001 1 " + std::to_string(day) + " " + std::to_string(hour) + " " +
                (row % 7 == 3 ? std::string("-9999") : std::to_string(row % 9) + ".5") + " " +
                std::to_string(10 + row % 4) + "\n";
    }
    return rows;
}

struct block_mode {
    std::string_view name;
    std::optional<block_period> calendar;
    int year_start = 1;
    std::vector<std::string_view> statistics = {};
    std::vector<std::string_view> minimums = {};
    stepavg::result_format format = stepavg::result_format::legacy;
};

run_settings settings_of(const block_mode& mode) {
    run_settings settings;
    settings.in_file_name = "table.txt";
    settings.interval_count = 4;
    settings.header_row_count = 2;
    settings.data_column_count = 2;
    settings.calendar = mode.calendar;
    settings.year_start = mode.year_start;
    settings.format = mode.format;
    settings.closing_row = mode.format != stepavg::result_format::legacy;
    EXPECT_FALSE(stepavg::read_column_options(mode.statistics, mode.minimums, settings.columns));
    return settings;
}

// Every calendar block with every statistic and both kinds of valid minimum, a table with its
// closing row, and blocks by rows (whose block in progress is dropped at the end anyway). The
// second day holds 4 valid values of column 1: 5 with the failing row's, 20% of its 24 hours.
const block_mode block_modes[] = {
    {"days", block_period::day},
    {"months_sums", block_period::month, 1, {"sum"}},
    {"years_min", block_period::year, 1, {"min"}},
    {"water_years_max", block_period::year, 10, {"max"}},
    {"days_count", block_period::day, 1, {"count"}},
    {"days_five_valid", block_period::day, 1, {}, {"5"}},
    {"days_a_fifth_valid", block_period::day, 1, {"sum=1", "mean=2"}, {"20%"}},
    {"days_csv_with_its_closing_row", block_period::day, 1, {"max=1", "min=2"}, {}, stepavg::result_format::csv},
    {"rows", std::nullopt, 1, {"sum=2"}},
};

// Rows whose read fails behind the whole rows: its date and some of its values read, then the
// end of the input, a text, or more rows behind a text.
const std::string_view failing_rows[] = {
    "2001 1 2 6 100\n", "2001 1 2 6 -500 NA\n", "2001 1 2 6 100 NA 7\n2001 1 2 7 1 1\n",
    "2001 1 3 1 100",   "2001 1 2 6 1e300",
};

// A row whose read fails gives the bytes of the table without it, whatever reads it.
TEST(RowWhoseReadFails, TakesNoPartInAnyBlockModeOnAnyThreads) {
    const std::string whole = whole_rows();
    for (const block_mode& mode : block_modes) {
        const run_settings settings = settings_of(mode);
        const std::string expected =
            average_in_memory(whole, settings, stepavg::text_input::default_block_size, stepavg::read_strategy::fastest)
                .result;
        for (const std::string_view failing : failing_rows) {
            const std::string table = whole + std::string(failing);
            const std::string where = std::string(mode.name) + ", behind the rows: " + std::string(failing);
            for (const auto strategy : {stepavg::read_strategy::fastest, stepavg::read_strategy::general_only}) {
                EXPECT_EQ(average_in_memory(table, settings, 64, strategy).result, expected) << where;
            }
            for (const std::size_t chunk_bytes : {std::size_t{7}, std::size_t{64}}) {
                for (const bool guessing : {true, false}) {
                    EXPECT_EQ(
                        average_in_memory_in_parallel(table, settings, averaging_plan{3, chunk_bytes, guessing}).result,
                        expected)
                        << where << ", chunks of " << chunk_bytes;
                }
                EXPECT_EQ(average_in_memory_through_a_pipe(table, settings, averaging_plan{3, chunk_bytes}).result,
                          expected)
                    << where << ", through a pipe in chunks of " << chunk_bytes;
            }
        }
    }
}

// `text` without its last `count` lines.
std::string without_last_lines(const std::string& text, int count) {
    std::size_t end = text.size();
    for (int line = 0; line < count; ++line) end = text.rfind('\n', end - 2) + 1;
    return text.substr(0, end);
}

// The records of the blocks complete before the failed read stay (a pipe cannot call them
// back); the block that the end would write and the closing record are not written.
TEST(ReadThatFails, WritesNothingBehindTheBlocksCompleteBeforeIt) {
    const std::string table = whole_rows();
    const struct {
        block_mode mode;
        int end_lines;  // the lines of a clean end: the block of the end, the closing record
    } cases[] = {
        {{"days", block_period::day}, 2},
        {{"months_csv_with_its_closing_row", block_period::month, 1, {}, {}, stepavg::result_format::csv}, 2},
        {{"rows", std::nullopt}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode.name));
        const run_settings settings = settings_of(c.mode);
        const std::string clean =
            average_in_memory(table, settings, stepavg::text_input::default_block_size, stepavg::read_strategy::fastest)
                .result;
        const std::string expected = without_last_lines(clean, c.end_lines);
        const stepavg::file_descriptor one = stepavg::testing::terminal_that_fails_after(table);
        if (!one.is_open()) GTEST_SKIP() << "no terminal to be had here";
        EXPECT_EQ(stepavg::testing::average_stream_on_one_thread(one.get(), settings).result, expected);
        for (const std::size_t chunk_bytes : {std::size_t{7}, std::size_t{256}}) {
            const stepavg::file_descriptor many = stepavg::testing::terminal_that_fails_after(table);
            ASSERT_TRUE(many.is_open());
            EXPECT_EQ(stepavg::testing::average_stream_in_parallel(many.get(), settings, averaging_plan{3, chunk_bytes})
                          .result,
                      expected)
                << "chunks of " << chunk_bytes;
        }
    }
}

}  // namespace
