#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stepavg {

// What a block's record shows of a column, of its valid values: the mean, the sum, the
// minimum, the maximum, how many there were, the sample standard deviation, the median, a
// percentile, the first or the last of them.
enum class statistic : std::uint8_t { mean, sum, min, max, count, std, median, percentile, first, last };
inline constexpr std::size_t statistic_count = 10;

// The word of each statistic, in the order of `statistic`: the word of --stat, of the title and
// of a table's column names. A percentile is named by "p" and its percent ("p90", "p2.5"). A
// new statistic is added here and to `statistic` alone.
inline constexpr std::array<std::string_view, statistic_count> statistic_names = {
    "mean", "sum", "min", "max", "count", "std", "median", "p", "first", "last"};

// One statistic as a column shows it: its kind and, for a percentile, its percent, from 0 to 100.
struct chosen_statistic {
    statistic kind = statistic::mean;
    double percent = 0.0;

    friend bool operator==(const chosen_statistic&, const chosen_statistic&) = default;
};

// The name of `shown`: its word, or "p" and the shortest text of its percent in plain decimal
// digits, never an exponent ("p2.5", "p0.00001"), as --stat reads it.
std::string name_of(const chosen_statistic& shown);
inline std::string name_of(statistic kind) { return name_of(chosen_statistic{kind}); }

// The statistic named `name`: a word of statistic_names but "p", or "p" and a percent from 0 to
// 100 in decimal digits with at most one point ("p90", "p2.5"); nothing for a name that is none.
std::optional<chosen_statistic> statistic_named(std::string_view name);

// "mean, sum, min, max, count, std, median, pN, first and last": the names, for a message.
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

// One field of a record behind the date: a data column (from 0) and what it shows of it.
struct result_field {
    std::size_t column = 0;
    chosen_statistic shown;
};

// Per data column, numbered from 0: the statistics that its record shows, in their order (one
// each in the model's form; several in a table for other tools), and its valid minimum. A column
// beyond those named takes the defaults, the mean alone and one valid value, as ever.
class column_rules {
public:
    column_rules() = default;
    // `statistics`: per column its statistics, none standing for the mean alone.
    column_rules(std::vector<std::vector<chosen_statistic>> statistics, std::vector<valid_minimum> minimums);

    std::span<const chosen_statistic> statistics_of(std::size_t column) const;
    valid_minimum minimum_of(std::size_t column) const {
        return column < minimums_.size() ? minimums_[column] : valid_minimum{};
    }
    // The columns that name their statistics, from column 0 on; those behind show the mean.
    std::size_t columns_named() const { return statistics_.size(); }

    // The fields of a record of `column_count` columns, behind its date: each column's
    // statistics in their order, one column after the other.
    std::size_t field_count(std::size_t column_count) const;
    result_field field(std::size_t index) const {
        // Inline: it is asked for each field of each record. The columns beyond those named show
        // the plain statistic.
        if (index < named_fields_.size()) return named_fields_[index];
        return {statistics_.size() + (index - named_fields_.size()), chosen_statistic{}};
    }

    // True when every column is a mean of one valid value at least: the rules of the plain run.
    bool are_default() const;
    // True when some column shows more than one statistic.
    bool several_in_a_column() const;
    // True when some column shows `kind`.
    bool shows_any(statistic kind) const;
    bool need_extremes() const { return shows_any(statistic::min) || shows_any(statistic::max); }
    bool any_share() const;
    // True when some column's block may hold valid values and still show none.
    bool gate_values() const;

private:
    std::vector<std::vector<chosen_statistic>> statistics_;
    std::vector<valid_minimum> minimums_;
    // The fields of the columns that name their statistics, in their order.
    std::vector<result_field> named_fields_;
};

}  // namespace stepavg
