#include "layout_detection/header_row_detection.hpp"

#include <cstdint>

#include "common/number_scan.hpp"

namespace stepavg {

bool starts_with_number(std::string_view text) { return scan_number(text).stored; }

bool detect_header_rows(text_input& input, run_settings& settings, std::string& first_data_row) {
    // Each line read counts as a row, also a piece of a header line longer than one read,
    // so that the count matches the pieces in which the header rows are copied.
    std::int32_t lines_before = 0;
    for (;;) {
        if (input.end_of_input() || !input.read_line(first_data_row)) return false;
        if (starts_with_number(first_data_row)) break;
        if (lines_before < INT32_MAX) ++lines_before;
    }
    if (settings.header_row_count < 0) settings.header_row_count = lines_before;
    return true;
}

}  // namespace stepavg
