// A table written as CSV reads back as the very doubles that the averaging computed: the
// means of random blocks, their sums exact and rounded once, each field parsed with from_chars.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "averaging/exact_sum.hpp"
#include "run_control/run_settings.hpp"
#include "support/averaging_in_memory.hpp"

namespace {

// Gives views into `line`, so the text behind it must outlive the fields. Empty fields are kept:
// "a,,b" gives "a", "" and "b", a separator at the end gives a last empty field, and an empty line
// gives one empty field.
std::vector<std::string_view> split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

TEST(TableRoundTrip, GivesBackTheDoublesOfTheMeans) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> value(-1e6, 1e6);
        std::uniform_int_distribution<int> exponent(-300, 300);
        // The seed sets the shape: 1 to 4 columns, blocks of 2 to 6 rows, and 0 to 2 rows more
        // than 30 blocks need. Seed 1 gives 2 columns, blocks of 3 and 91 rows: 30 blocks and one
        // row left over.
        const int columns = 1 + static_cast<int>(seed % 4);
        const int interval = 2 + static_cast<int>(seed % 5);
        const int rows = interval * 30 + static_cast<int>(seed % 3);
        std::string table;
        // The sums and the counts of each block.
        std::vector<std::vector<stepavg::exact_sum>> sums(
            static_cast<std::size_t>(rows / interval),
            std::vector<stepavg::exact_sum>(static_cast<std::size_t>(columns)));
        std::vector<std::vector<int>> counts(sums.size(), std::vector<int>(static_cast<std::size_t>(columns), 0));
        for (int row = 0; row < rows; ++row) {
            table += "2001 1 1 " + std::to_string(row + 1);
            for (int k = 0; k < columns; ++k) {
                // About one value in seven is written as -9999. Of the others, about one in five
                // is scaled by a power of ten from -30 to 30, as `exponent(random) / 10` is an
                // integer division.
                const bool missing = random() % 7 == 0;
                // Values with many digits and any exponent, written exactly.
                const double v =
                    missing ? -9999.0
                            : value(random) * (random() % 5 == 0 ? std::pow(10.0, exponent(random) / 10) : 1.0);
                char text[32];
                table += ' ';
                // Without a format, to_chars writes the shortest text that parses back to the same
                // double, so the table holds just the `v` that is summed below. It adds no
                // terminator, hence the append up to its end pointer.
                table.append(text, std::to_chars(text, text + sizeof text, v).ptr);
                const auto block = static_cast<std::size_t>(row / interval);
                // Drawn values at or below -998 stay out of the expected mean just as -9999 does.
                // So do rows after the last complete block, which have no entry in `sums`.
                if (v > -998.0 && block < sums.size()) {
                    sums[block][static_cast<std::size_t>(k)].add(v);
                    ++counts[block][static_cast<std::size_t>(k)];
                }
            }
            table += '\n';
        }
        stepavg::run_settings settings;
        settings.in_file_name = "table.txt";
        settings.interval_count = interval;
        settings.header_row_count = 0;
        settings.data_column_count = columns;
        settings.format = stepavg::result_format::csv;
        const auto output = stepavg::testing::average_in_memory(
            table, settings, stepavg::text_input::default_block_size, stepavg::read_strategy::fastest);
        std::vector<std::string_view> lines = split(output.result, '\n');
        // The line end of the last row leaves one empty piece behind it, which must go before the
        // lines are counted.
        ASSERT_EQ(lines.back(), "");
        lines.pop_back();
        ASSERT_EQ(lines.size(), sums.size() + 1) << "seed " << seed;
        for (std::size_t block = 0; block < sums.size(); ++block) {
            const std::vector<std::string_view> fields = split(lines[block + 1], ',');
            ASSERT_EQ(fields.size(), 4 + static_cast<std::size_t>(columns));
            for (std::size_t k = 0; k < static_cast<std::size_t>(columns); ++k) {
                const std::string_view field = fields[4 + k];
                // No value counted means no mean to compare: the field must be empty, not zero.
                if (counts[block][k] == 0) {
                    EXPECT_EQ(field, "");
                    continue;
                }
                double read = 0.0;
                ASSERT_EQ(std::from_chars(field.data(), field.data() + field.size(), read).ec, std::errc{}) << field;
                // Plain equality, with no tolerance: a mean that is off in its last bit fails.
                EXPECT_EQ(read, sums[block][k].mean(static_cast<std::uint64_t>(counts[block][k])))
                    << "seed " << seed << ", block " << block;
            }
        }
    }
}

}  // namespace
