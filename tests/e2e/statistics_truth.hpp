#pragma once

// The truth of every statistic of a CSV result, worked out in the test from the in-file alone:
// the table read into doubles, cut into the blocks that the run asks for, and each record's
// field computed from the block's valid values, sums and means exactly (support/
// exact_arithmetic.hpp), order statistics from a plain sort. Also the random tables that
// these runs read: values that cancel, of very different magnitudes, negative zeros, missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/exact_arithmetic.hpp"

namespace stepavg_e2e {

// Values of -998 or less are missing.
inline constexpr double highest_missing = -998.0;

struct data_row {
    int year = 0, month = 0, day = 0, hour = 0;
    std::vector<double> values;  // missing ones included, as read
};

// The double that a number of the in-file reads as: every number is in range but 1e999.
inline double read_number(std::string_view text) {
    if (text == "1e999") return std::numeric_limits<double>::infinity();
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        ADD_FAILURE() << "a number of the in-file that the test cannot read: " << text;
    }
    return value;
}

inline std::vector<std::string_view> split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (std::size_t at = line.find(separator); at != std::string_view::npos; at = line.find(separator, from)) {
        fields.push_back(line.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(line.substr(from));
    return fields;
}

inline std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::string_view word : split(line, ' ')) {
        for (std::string_view piece : split(word, '\t')) {
            if (!piece.empty()) words.push_back(piece);
        }
    }
    return words;
}

// The data rows of a table written as the tests here write them (and as the example table
// is): header lines that do not begin with a digit, then rows of four date fields and values.
inline std::vector<data_row> data_rows_of(std::string_view table) {
    std::vector<data_row> rows;
    for (const std::string_view line : lines_of(table)) {
        if (line[0] < '0' || line[0] > '9') continue;
        const std::vector<std::string_view> words = words_of(line);
        data_row row;
        int* const date[] = {&row.year, &row.month, &row.day, &row.hour};
        for (std::size_t i = 0; i < 4; ++i)
            std::from_chars(words[i].data(), words[i].data() + words[i].size(), *date[i]);
        for (std::size_t i = 4; i < words.size(); ++i) row.values.push_back(read_number(words[i]));
        rows.push_back(row);
    }
    return rows;
}

// The rows of each record: blocks of `interval` rows (an incomplete last block dropped), or,
// with `interval` "day", the rows of each date.
inline std::vector<std::vector<data_row>> blocks_of(const std::vector<data_row>& rows, const std::string& interval) {
    std::vector<std::vector<data_row>> blocks;
    if (interval == "day") {
        for (const data_row& row : rows) {
            const bool same_day = !blocks.empty() && blocks.back().back().year == row.year &&
                                  blocks.back().back().month == row.month && blocks.back().back().day == row.day;
            if (!same_day) blocks.emplace_back();
            blocks.back().push_back(row);
        }
        return blocks;
    }
    const auto rows_per_block = static_cast<std::size_t>(std::stoul(interval));
    for (std::size_t from = 0; from + rows_per_block <= rows.size(); from += rows_per_block) {
        blocks.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(from),
                            rows.begin() + static_cast<std::ptrdiff_t>(from + rows_per_block));
    }
    return blocks;
}

// The valid values of one column of a block, in file order.
inline std::vector<double> valid_values(const std::vector<data_row>& block, std::size_t column) {
    std::vector<double> values;
    for (const data_row& row : block) {
        if (row.values[column] > highest_missing) values.push_back(row.values[column]);
    }
    return values;
}

// The percentile `percent` of some values by linear interpolation between the closest ranks
// of their plain sort, -0 before 0, as numpy takes it: the rank h = (n - 1) (p / 100) lies
// between x[floor h] and the value above, and the value is reached from the nearer of the two,
// x[floor h] + (h - floor h) (x[floor h + 1] - x[floor h]) in the lower half, x[floor h + 1] -
// (1 - (h - floor h)) (x[floor h + 1] - x[floor h]) in the upper one; between equal values, that
// value (but +0 between -0 and +0, or below the middle of two -0), and next to an infinity
// (only +inf is valid), the infinity.
inline double percentile_of(std::vector<double> values, double percent) {
    std::sort(values.begin(), values.end(),
              [](double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); });
    const double rank = static_cast<double>(values.size() - 1) * (percent / 100.0);
    const auto lower = static_cast<std::size_t>(std::floor(rank));
    const double fraction = rank - std::floor(rank);
    if (fraction == 0.0 || lower + 1 == values.size()) return values[lower];
    const double below = values[lower];
    const double above = values[lower + 1];
    // Any point of the way from a number to an infinity is that infinity; between equal
    // numbers the formula keeps them, but for -0 and +0, where it gives +0 as numpy does.
    if (std::isinf(below)) return below;
    if (std::isinf(above)) return above;
    if (fraction < 0.5) return below + fraction * (above - below);
    return above - (1.0 - fraction) * (above - below);
}

// What one field of a record must hold.
struct expected_field {
    enum class kind { missing, exactly, standard_deviation } is = kind::missing;
    double value = 0.0;          // exactly
    std::vector<double> values;  // standard_deviation: of these
};

inline expected_field exactly(double value) { return {expected_field::kind::exactly, value, {}}; }

// The field of statistic `stat` over `values`, the valid values of a block (or, for the
// closing record, those of every block that showed a value in the field), `min_valid` the
// least count that shows a value.
inline expected_field expected_statistic(const std::string& stat, const std::vector<double>& values,
                                         std::size_t min_valid, bool closing) {
    if (stat == "count") return exactly(static_cast<double>(values.size()));
    if (values.empty() || values.size() < min_valid) return {};
    if (stat == "sum") return exactly(stepavg_test::exact_total_of(values).sum());
    if (stat == "mean") return exactly(stepavg_test::exact_total_of(values).mean());
    if (stat == "min") return exactly(*std::min_element(values.begin(), values.end()));
    if (stat == "max") return exactly(*std::max_element(values.begin(), values.end()));
    if (stat == "first") return exactly(values.front());
    if (stat == "last") return exactly(values.back());
    if (stat == "std") {
        if (values.size() < 2) return {};
        return {expected_field::kind::standard_deviation, 0.0, values};
    }
    // The whole table's order statistics would need every value in memory: never shown.
    if (closing) return {};
    if (stat == "median") return exactly(percentile_of(values, 50.0));
    if (stat.size() > 1 && stat[0] == 'p') return exactly(percentile_of(values, std::stod(stat.substr(1))));
    ADD_FAILURE() << "no truth for the statistic " << stat;
    return {};
}

inline std::string shortest(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

inline std::string listed(const std::vector<double>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < 40; ++i) {
        if (i != 0) text += ' ';
        text += shortest(values[i]);
    }
    return values.size() > 40 ? text + " ..." : text;
}

// Whether the field's text is what `expected` asks: missing is empty, a number is the very
// double (any NaN for a NaN).
inline ::testing::AssertionResult field_holds(std::string_view text, const expected_field& expected) {
    if (expected.is == expected_field::kind::missing) {
        if (text.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "shows " << text << " where the value is missing";
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return ::testing::AssertionFailure() << "shows \"" << text << "\", not a number";
    }
    if (expected.is == expected_field::kind::standard_deviation) {
        if (stepavg_test::within_one_unit_of_the_standard_deviation(value, expected.values)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "shows " << text << ", not within one unit in the last place of the standard deviation of "
               << listed(expected.values);
    }
    const bool same = std::isnan(expected.value)
                          ? std::isnan(value)
                          : std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected.value);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows " << text << ", not " << shortest(expected.value);
}

// A result field's column and statistic, from its header name: NAME_STAT, or NAME for a mean.
struct field_name {
    std::size_t column = 0;
    std::string stat;
};

inline std::optional<field_name> field_name_of(std::string_view header, const std::vector<std::string>& names) {
    for (std::size_t column = 0; column < names.size(); ++column) {
        if (header == names[column]) return field_name{column, "mean"};
        if (header.size() > names[column].size() + 1 && header.substr(0, names[column].size()) == names[column] &&
            header[names[column].size()] == '_') {
            return field_name{column, std::string(header.substr(names[column].size() + 1))};
        }
    }
    return std::nullopt;
}

// Checks every field of a CSV result (TSV with `separator` '\t') with its closing row
// (--closing) against the truth of the in-file `table`, whose columns are named `names` (a
// field is named NAME_STAT), in blocks of `interval`, with a least count of `min_valid` valid
// values.
inline void expect_true_statistics(const std::string& csv, const std::string& table,
                                   const std::vector<std::string>& names, const std::string& interval,
                                   std::size_t min_valid, char separator) {
    const std::vector<std::vector<data_row>> blocks = blocks_of(data_rows_of(table), interval);
    const std::vector<std::string_view> lines = lines_of(csv);
    ASSERT_EQ(lines.size(), blocks.size() + 2) << "a header line, a row per block and the closing row";
    const std::vector<std::string_view> header = split(lines[0], separator);
    const std::size_t date_at = interval == "day" ? 1 : 0;
    ASSERT_GT(header.size(), date_at + 4);
    std::vector<field_name> fields;
    for (std::size_t i = date_at + 4; i < header.size(); ++i) {
        const std::optional<field_name> name = field_name_of(header[i], names);
        ASSERT_TRUE(name) << "a field named " << header[i];
        fields.push_back(*name);
    }
    // The valid values of the blocks that showed a value in each field, for the closing record.
    std::vector<std::vector<double>> shown(fields.size());
    for (std::size_t b = 0; b <= blocks.size(); ++b) {
        const bool closing = b == blocks.size();
        const std::vector<std::string_view> record = split(lines[b + 1], separator);
        ASSERT_EQ(record.size(), header.size()) << lines[b + 1];
        const data_row dated = closing ? data_row{} : blocks[b].back();
        const std::string date = std::to_string(dated.year) + "," + std::to_string(dated.month) + "," +
                                 std::to_string(dated.day) + "," + std::to_string(dated.hour);
        std::string date_written;
        for (std::size_t i = date_at; i < date_at + 4; ++i) {
            if (i != date_at) date_written += ',';
            date_written += record[i];
        }
        ASSERT_EQ(date_written, date) << "record " << b;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const std::vector<double> values = closing ? shown[f] : valid_values(blocks[b], fields[f].column);
            const expected_field expected =
                expected_statistic(fields[f].stat, values, closing ? 1 : min_valid, closing);
            EXPECT_TRUE(field_holds(record[date_at + 4 + f], expected))
                << (closing ? std::string("the closing record") : "the record dated " + date) << ", "
                << header[date_at + 4 + f] << ", of " << listed(values);
            // A block whose deviation is missing for want of a second value still adds its value
            // to the closing deviation, which is that of all the values of the closing mean.
            const bool shows_a_value = fields[f].stat == "std" ? values.size() >= std::max<std::size_t>(min_valid, 1)
                                                               : expected.is != expected_field::kind::missing;
            if (!closing && shows_a_value) shown[f].insert(shown[f].end(), values.begin(), values.end());
        }
    }
}

// Random tables of hourly rows whose values make a sum rounded at each step go wrong.
class value_maker {
public:
    // How a column's values are drawn.
    enum class kind {
        cancelling,  // few large and small values: 1e16 beside 1 and 0.1, 2^52 + 1, ties
        magnitudes,  // from 1e-30 to 1e30, negative ones above -998
        tenths,      // as a gauge writes them, with one decimal
        zeros,       // signed zeros and subnormals, mostly missing: blocks of one value or none
        extremes,    // beside ordinary values: the largest double, 1e300, the least subnormal
        infinities,  // beside ordinary values: 1e999, which reads as infinity
    };

    explicit value_maker(std::uint64_t seed) : random_(seed) {}

    // A table of `rows` hourly rows after two header lines, the second naming the columns;
    // with `gaps` some hours are left out, so that the days differ in their rows.
    std::string table(const std::vector<kind>& columns, const std::vector<std::string>& names, int rows, bool gaps) {
        std::string text = "Station of random values\nyear month day hour";
        for (const std::string& name : names) {
            text += ' ';
            text += name;
        }
        text += "\n";
        for (int row = 0, hour = 0; row < rows; ++hour) {
            if (gaps && chance(0.15)) continue;
            const int day = hour / 24;
            for (const int field : {2001 + day / 336, 1 + day / 28 % 12, 1 + day % 28, 1 + hour % 24}) {
                if (field != 2001 + day / 336) text += ' ';
                text += std::to_string(field);
            }
            for (const kind column : columns) {
                text += ' ';
                text += value(column);
            }
            text += "\n";
            ++row;
        }
        return text;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    template <std::size_t n>
    const char* one_of(const char* const (&texts)[n]) {
        return texts[pick(0, static_cast<int>(n) - 1)];
    }
    // The text of a double with 17 significant digits, which reads back as that very double.
    static std::string seventeen_digits(double value) {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 16);
        return std::string(text, result.ptr);
    }

    std::string value(kind column) {
        static const char* const missing[] = {"-9999", "-998", "-9999.0", "-1e5"};
        if (chance(column == kind::zeros ? 0.45 : 0.08)) return one_of(missing);
        switch (column) {
        case kind::cancelling: {
            static const char* const values[] = {"1e16",
                                                 "1e16",
                                                 "1",
                                                 "1",
                                                 "0.1",
                                                 "-1",
                                                 "-0.5",
                                                 "9.9999999999999980e15",
                                                 "4503599627370497",
                                                 "3",
                                                 "0.1",
                                                 "0.25",
                                                 "-997.75",
                                                 "2.5e-16",
                                                 "1e16",
                                                 "-0.1",
                                                 "1.0000000000000002"};
            return one_of(values);
        }
        case kind::magnitudes: {
            const double magnitude =
                std::uniform_real_distribution<double>(1.0, 10.0)(random_) * std::pow(10.0, pick(-30, 30));
            if (chance(0.4)) return seventeen_digits(-std::fmod(magnitude, 997.0));
            return seventeen_digits(magnitude);
        }
        case kind::tenths: {
            const int tenths = pick(-9979, 99999);
            return (tenths < 0 ? "-" : "") + std::to_string(std::abs(tenths) / 10) + "." +
                   std::to_string(std::abs(tenths) % 10);
        }
        case kind::zeros: {
            static const char* const values[] = {
                "0", "-0", "-0.0", "0.0", "1e-320", "-1e-320", "4.9406564584124654e-324"};
            return one_of(values);
        }
        case kind::infinities: {
            static const char* const values[] = {"1e999", "1e999", "-5", "0", "12.5"};
            return chance(0.3) ? one_of(values) : std::to_string(pick(-997, 999));
        }
        case kind::extremes: {
            static const char* const values[] = {
                "1.7976931348623157e308",  "1e300", "-1e-300", "4.9406564584124654e-324",
                "2.2250738585072009e-308", "0.1",   "-0.3",    "7"};
            return chance(0.3) ? one_of(values)
                               : seventeen_digits(std::uniform_real_distribution<double>(-997.0, 1e6)(random_));
        }
        }
        return "0";
    }

    std::mt19937_64 random_;
};

}  // namespace stepavg_e2e
