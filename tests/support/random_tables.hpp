/*
 * Builds the text of a test table from a seed: header lines first, then rows of four date fields
 * and their values. Row by row, table() puts together the pieces that the private helpers return,
 * and each helper decides by a weighted draw between a usual form and a rare one. All draws come
 * from one generator, so a table depends on the seed and on the calls made before it. An added,
 * dropped or reordered draw changes everything generated after it.
 */
#pragma once

// Random tables that mix the common forms of rows with every kind of unusual token, separator
// and line end: short and long rows, remarks, blank lines, 0x1A, rows dated 0 0 0 0.

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace stepavg::testing {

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
            // The date follows from the row number, with months of 30 days: row 745 gives 2001 2 2
            // 2.
            for (int field : {2001 + row / 8760, 1 + row / 720 % 12, 1 + row / 24 % 30, 1 + row % 24}) {
                // The test uses the computed field, not the printed one, so a row of zeros gets
                // its separators too.
                if (field != 2001 + row / 8760) text += separator();
                text += std::to_string(closing_date ? 0 : field);
            }
            // With 4 columns, such a row holds 0 to 7 values: none, too few, the right number or
            // too many.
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
        // Takes off one byte only: a final "\r\n" leaves a lone "\r", a final "\n" leaves the last
        // line unended.
        if (chance(0.2)) text.pop_back();
        return text;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    // Both ends are included, hence the minus one where an array is indexed.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string digits(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(0, 9));
        return text;
    }
    std::string value() {
        if (chance(0.01)) {
            // The entry with a zero byte gives its length, since a plain literal would end at that
            // byte.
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
        // No digits may come out here, and none after the point, so a value can be empty or just
        // "-" or ".".
        text += digits(pick(chance(0.1) ? 0 : 1, 5));
        if (chance(0.7)) {
            text += '.';
            text += digits(pick(0, 4));
        }
        return text;
    }
    std::string separator() {
        if (chance(0.9)) return chance(0.5) ? " " : "\t";
        // The forms with "\n" split a row over two lines.
        static const char* const unusual[] = {"  ", " \t ", "\v", "\f", "\r", " \n", "\n  "};
        return unusual[pick(0, static_cast<int>(std::size(unusual)) - 1)];
    }
    std::string line_end() {
        // The byte replaces the line end, so the next row follows it on the same line.
        if (chance(0.001)) return "\x1a";
        return chance(0.5) ? "\n" : "\r\n";
    }

    std::mt19937_64 random_;
};

}  // namespace stepavg::testing
