#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "averaging/block_rule.hpp"
#include "run_control/column_options.hpp"
#include "writing/record_style.hpp"

namespace stepavg {

// The parameters of one run, filled by the command line (the options through
// option_table.hpp) and by layout detection.
struct run_settings {
    // --help (-h), --version (-V), --strict and --quiet.
    bool help = false;
    bool version = false;
    bool strict = false;
    bool quiet = false;
    // --threads N: 0 when not given (the processors this process may run on).
    unsigned threads = 0;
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
    bool missing_given = false;
    bool closing_row = false;
    // Whether an in-file that begins with the magic number of a compressed format is inflated
    // (--decompress auto, the default) or read as it is (--decompress none).
    bool decompress = true;
};

}  // namespace stepavg
