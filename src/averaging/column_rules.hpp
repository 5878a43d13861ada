#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stepavg {

// What a block's record shows of a column: the mean, the sum, the minimum or the maximum of
// its valid values, or how many there were.
enum class statistic : std::uint8_t { mean, sum, min, max, count };
inline constexpr std::size_t statistic_count = 5;

// The name of each statistic, in the order of `statistic`: the word of --stat, of the title
// and of a table's column names. A new statistic is added here and to `statistic` alone.
inline constexpr std::array<std::string_view, statistic_count> statistic_names = {"mean", "sum", "min", "max", "count"};

inline std::string_view name_of(statistic s) { return statistic_names[static_cast<std::size_t>(s)]; }

// The statistic named `name`; nothing for a name that is none.
std::optional<statistic> statistic_named(std::string_view name);

// "mean, sum, min, max and count": the names, for a message.
std::string statistic_names_listed();

// The fewest valid values that a column's block needs for its record to show a value: a
// number, or a share of the rows that the block's period holds, `percent_units` /
// percent_scale percent. At least one in any case.
struct valid_minimum {
    static constexpr std::uint64_t percent_scale = 10000;  // four decimals of a percent

    bool is_share = false;
    std::uint64_t values = 1;         // without a share
    std::uint64_t percent_units = 0;  // with one

    bool is_default() const { return !is_share && values <= 1; }
};

// Per data column, numbered from 0: its statistic and its valid minimum. A column beyond those
// named takes the defaults, the mean and one valid value, as ever.
struct column_rules {
    std::vector<statistic> statistics;
    std::vector<valid_minimum> minimums;

    statistic statistic_of(std::size_t column) const {
        return column < statistics.size() ? statistics[column] : statistic::mean;
    }
    valid_minimum minimum_of(std::size_t column) const {
        return column < minimums.size() ? minimums[column] : valid_minimum{};
    }
    // True when every column is a mean of one valid value at least: the rules of the plain run.
    bool are_default() const;
    bool need_extremes() const;
    bool any_share() const;
    // True when some column's block may hold valid values and still show none.
    bool gate_values() const;
};

}  // namespace stepavg
