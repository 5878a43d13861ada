// The fast reads (token index, short forms, whole records) against the general reads, on random
// tables that mix the common forms with every kind of unusual token, separator and line end.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/findings.hpp"
#include "reading/text_input.hpp"
#include "run_control/findings_report.hpp"
#include "run_control/run_settings.hpp"
#include "support/averaging_in_memory.hpp"
#include "support/random_tables.hpp"

namespace {

using stepavg::read_strategy;
using stepavg::text_input;
using stepavg::testing::average_in_memory;
using stepavg::testing::table_maker;

// Everything about a run follows from its seed, so a failure can be repeated from the seed in its
// message. Seed 300 gives 300 % 7 = 6 columns, no header row, blocks of 2 rows and a table made
// with 50 + 100 = 150 as its row argument.
TEST(FastReads, GiveTheSameBytesAsTheGeneralReads) {
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        table_maker maker(seed);
        const int columns = static_cast<int>(seed % 7);
        const int header_rows = static_cast<int>(seed % 3);
        stepavg::run_settings settings;
        settings.in_file_name = "table.txt";
        settings.interval_count = 2 + static_cast<std::int32_t>(seed % 4);
        settings.header_row_count = header_rows;
        settings.data_column_count = columns;
        const std::string table = maker.table(header_rows, 50 + static_cast<int>(seed % 200), columns);

        // One reference per table is enough: the general reads at the default block size are the
        // measure for every block size and strategy below.
        const auto reference =
            average_in_memory(table, settings, text_input::default_block_size, read_strategy::general_only);
        // Without this, two runs that both failed to start could agree and the test would pass
        // with nothing averaged.
        ASSERT_TRUE(reference.accumulators_made);
        // At size 1 every token longer than a byte is split across refills; 61 lets the cuts fall
        // at varying places in the rows.
        for (std::size_t block_size : {text_input::default_block_size, std::size_t{61}, std::size_t{1}}) {
            for (read_strategy strategy : {read_strategy::fastest, read_strategy::short_forms}) {
                const auto fast = average_in_memory(table, settings, block_size, strategy);
                const auto where = "seed " + std::to_string(seed) + ", block size " + std::to_string(block_size) +
                                   ", strategy " + std::to_string(static_cast<int>(strategy));
                ASSERT_EQ(fast.result, reference.result) << where;
                ASSERT_EQ(fast.console, reference.console) << where;
            }
        }
    }
}

// What the averaging passes over in silence is noticed alike, at the same lines and as often,
// whichever reads took the rows.
TEST(FastReads, NoticeWhatTheGeneralReadsNotice) {
    // Blocks reach up to 2 + 29 = 31 rows here, longer than in the test above.
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        table_maker maker(seed);
        const int columns = static_cast<int>(seed % 7);
        stepavg::run_settings settings;
        settings.in_file_name = "table.txt";
        settings.interval_count = 2 + static_cast<std::int32_t>(seed % 30);
        settings.header_row_count = static_cast<int>(seed % 3);
        settings.data_column_count = columns;
        const std::string table = maker.table(settings.header_row_count, 50 + static_cast<int>(seed % 200), columns);

        // Passing findings is what sets these runs apart from those above, which leave the
        // argument out.
        stepavg::findings general;
        const auto reference =
            average_in_memory(table, settings, text_input::default_block_size, read_strategy::general_only, &general);
        // Findings are compared through the report made from them, so both sides must be given the
        // same file name.
        const std::string expected = stepavg::findings_report(general, settings.in_file_name);
        for (std::size_t block_size : {text_input::default_block_size, std::size_t{61}, std::size_t{1}}) {
            for (read_strategy strategy : {read_strategy::fastest, read_strategy::short_forms}) {
                // Made anew for each run; findings carried over from an earlier one would be
                // reported again and spoil the counts.
                stepavg::findings fast;
                const auto run = average_in_memory(table, settings, block_size, strategy, &fast);
                const auto where = "seed " + std::to_string(seed) + ", block size " + std::to_string(block_size) +
                                   ", strategy " + std::to_string(static_cast<int>(strategy));
                // Collecting findings must not change the averages either, so the result is
                // checked again before the reports.
                ASSERT_EQ(run.result, reference.result) << where;
                // The table goes into the message, as the lines named in a report mean little
                // without it.
                ASSERT_EQ(stepavg::findings_report(fast, settings.in_file_name), expected) << where << "\n" << table;
            }
        }
    }
}

}  // namespace
