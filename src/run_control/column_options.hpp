#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "averaging/block_rule.hpp"
#include "averaging/column_rules.hpp"

namespace stepavg {

// The columns that an option names: all of them, or ranges of column numbers from 1 on.
struct column_selection {
    struct range {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };
    std::vector<range> ranges;  // empty: every column

    bool names(std::uint64_t column) const;
    // The highest column number named; 0 for every column.
    std::uint64_t highest() const;
};

// --stat STAT[,STAT...][=COLUMNS] and --min-valid N|P%[=COLUMNS], in their order on the command
// line.
struct column_options {
    struct statistic_choice {
        std::vector<chosen_statistic> chosen;  // in the order given, each once
        column_selection columns;
        std::string given;  // the value as given, for a message
    };
    struct minimum_choice {
        valid_minimum minimum;
        column_selection columns;
    };
    std::vector<statistic_choice> statistics;
    std::vector<minimum_choice> minimums;

    // The highest column number that any of them names; 0 when none names one.
    std::uint64_t highest_column() const;
    // The rules of a table of `column_count` columns: for each column the whole list of the
    // last choice that names it, or the defaults.
    column_rules rules_for(std::size_t column_count) const;
    // The first choice of several statistics that some column keeps, no later choice naming
    // all its columns; nothing when every column shows one statistic at most. Known before the
    // table's columns are counted.
    const statistic_choice* several_in_a_column() const;
};

// What is wrong with the value of an option, for its message; nothing when it is good.
struct option_error {
    std::string option;
    std::string value;
    std::string reason;
};

// Reads one value of --stat, STAT[,STAT...][=COLUMNS], into `options`, behind the choices before it.
[[nodiscard]] std::optional<option_error> read_statistic_choice(std::string_view value, column_options& options);

// Reads one value of --min-valid, N|P%[=COLUMNS], into `options`, behind the choices before it.
[[nodiscard]] std::optional<option_error> read_minimum_choice(std::string_view value, column_options& options);

// Reads the values of --stat, then those of --min-valid; the first bad one is the error.
[[nodiscard]] std::optional<option_error> read_column_options(const std::vector<std::string_view>& statistics,
                                                              const std::vector<std::string_view>& minimums,
                                                              column_options& options);

// --year-start M: a month from 1 to 12.
[[nodiscard]] std::optional<option_error> read_year_start(std::string_view text, int& month);

// The word of the calendar for `period`: "day", "month" or "year"; empty for blocks of rows.
std::string_view calendar_period_name(block_period period);

// The interval argument as a word of the calendar ("day", "month", "year", in any letter case
// and in the plural: "Days"); nothing for any other text, which is read as a number of rows.
std::optional<block_period> calendar_word(std::string_view text);

}  // namespace stepavg
