#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "averaging/block_rule.hpp"
#include "run_control/column_options.hpp"
#include "writing/record_style.hpp"

namespace stepavg {

// The parameters of one run, filled by the command line and by layout detection.
struct run_settings {
    std::string in_file_name;
    std::string out_file_name;
    std::int32_t interval_count = 0;
    // Negative: to be detected from the input.
    std::int32_t header_row_count = -1;
    std::int32_t data_column_count = 0;
    // True exactly when the command line gave the data-column count.
    bool data_column_count_given = false;
    // Blocks by the calendar instead of by interval_count rows, when the interval argument is
    // "day", "month" or "year"; years beginning with month year_start.
    std::optional<block_period> calendar;
    int year_start = 1;
    // What the records show of each column (--stat, --min-valid).
    column_options columns;
    // The form of the result (--format), and for a table the text of a missing value
    // (--missing) and whether the closing record is its last row (--closing).
    result_format format = result_format::legacy;
    std::string missing;
    bool closing_row = false;
};

}  // namespace stepavg
