#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stepavg {

// What a block's record shows of a column: the mean, the sum, the minimum or the maximum of
// its valid values, or how many there were.
enum class statistic : std::uint8_t { mean, sum, min, max, count };
inline constexpr std::size_t statistic_count = 5;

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
