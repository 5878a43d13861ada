// The fast reads (token index, short forms, whole records) against the general reads, on random
// tables that mix the common forms with every kind of unusual token, separator and line end.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/findings.hpp"
#include "common/text_input.hpp"
#include "run_control/findings_report.hpp"
#include "run_control/run_settings.hpp"
#include "support/averaging_in_memory.hpp"

namespace {

using stepavg::read_strategy;
using stepavg::text_input;
using stepavg::testing::average_in_memory;

class table_maker {
public:
    explicit table_maker(std::uint64_t seed) : random_(seed) {}

    std::string table(int header_rows, int rows, int columns) {
        std::string text;
        for (int i = 0; i < header_rows; ++i) {
            text += "header ";
            text += std::to_string(i);
            text += line_end();
        }
        for (int row = 0; row < rows; ++row) {
            // Mostly hourly steps; now and then a row dated 0 0 0 0, as an earlier result's last.
            const bool closing_date = chance(0.01);
            for (int field : {2001 + row / 8760, 1 + row / 720 % 12, 1 + row / 24 % 30, 1 + row % 24}) {
                if (field != 2001 + row / 8760) text += separator();
                text += std::to_string(closing_date ? 0 : field);
            }
            const int values = chance(0.05) ? pick(0, columns + 3) : columns;
            for (int k = 0; k < values; ++k) {
                text += separator();
                text += value();
            }
            if (chance(0.03)) {
                text += separator();
                text += "# a remark";
            }
            if (chance(0.05)) text.append(static_cast<std::size_t>(pick(0, 3)), ' ');
            text += line_end();
            if (chance(0.02)) text += line_end();
        }
        if (chance(0.2)) text.pop_back();
        return text;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string digits(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(0, 9));
        return text;
    }
    std::string value() {
        if (chance(0.01)) {
            static const std::string unusual[] = {"abc", "-", ".", "0x1A", "1.5abc", "5-3", "1,5", "inf", "nan", "+.5",
                                                  "1e", "1e+", "2.5E-3", "1e999", "-1e999", "5.", ".5", "--1", "1..2",
                                                  "00000000000000000000012.5", "1e-400", std::string("7\0x", 3),
                                                  // eight characters and one more: the edge of the short forms
                                                  ".1234567", "-.123456", "1234567.", "12345678", "-1234567",
                                                  "+1234567", "123456789", "-12345678", "1.234567", "-1.23456"};
            return unusual[pick(0, static_cast<int>(std::size(unusual)) - 1)];
        }
        if (chance(0.01)) return "-9999";
        std::string text;
        if (chance(0.02)) {
            text = digits(pick(9, 30));
            text += '.';
            text += digits(pick(0, 12));
            return text;
        }
        if (chance(0.3)) {
            text.push_back('-');
        } else if (chance(0.02)) {
            text.push_back('+');
        }
        text += digits(pick(chance(0.1) ? 0 : 1, 5));
        if (chance(0.7)) {
            text += '.';
            text += digits(pick(0, 4));
        }
        return text;
    }
    std::string separator() {
        if (chance(0.9)) return chance(0.5) ? " " : "\t";
        static const char* const unusual[] = {"  ", " \t ", "\v", "\f", "\r", " \n", "\n  "};
        return unusual[pick(0, static_cast<int>(std::size(unusual)) - 1)];
    }
    std::string line_end() {
        if (chance(0.001)) return "\x1a";
        return chance(0.5) ? "\n" : "\r\n";
    }

    std::mt19937_64 random_;
};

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

        const auto reference = average_in_memory(table, settings, text_input::default_block_size, read_strategy::general_only);
        ASSERT_TRUE(reference.accumulators_made);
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
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        table_maker maker(seed);
        const int columns = static_cast<int>(seed % 7);
        stepavg::run_settings settings;
        settings.in_file_name = "table.txt";
        settings.interval_count = 2 + static_cast<std::int32_t>(seed % 30);
        settings.header_row_count = static_cast<int>(seed % 3);
        settings.data_column_count = columns;
        const std::string table = maker.table(settings.header_row_count, 50 + static_cast<int>(seed % 200), columns);

        stepavg::findings general;
        const auto reference =
            average_in_memory(table, settings, text_input::default_block_size, read_strategy::general_only, &general);
        const std::string expected = stepavg::findings_report(general, settings.in_file_name);
        for (std::size_t block_size : {text_input::default_block_size, std::size_t{61}, std::size_t{1}}) {
            for (read_strategy strategy : {read_strategy::fastest, read_strategy::short_forms}) {
                stepavg::findings fast;
                const auto run = average_in_memory(table, settings, block_size, strategy, &fast);
                const auto where = "seed " + std::to_string(seed) + ", block size " + std::to_string(block_size) +
                                   ", strategy " + std::to_string(static_cast<int>(strategy));
                ASSERT_EQ(run.result, reference.result) << where;
                ASSERT_EQ(stepavg::findings_report(fast, settings.in_file_name), expected) << where << "\n" << table;
            }
        }
    }
}

}  // namespace
