#pragma once

#include <cstdint>
#include <string>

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
};

}  // namespace stepavg
