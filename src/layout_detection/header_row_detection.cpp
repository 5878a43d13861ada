#include "layout_detection/header_row_detection.hpp"

#include <cstdint>

#include "reading/number_scan.hpp"

namespace stepavg {

namespace {
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";
}

bool starts_with_number(std::string_view text) { return scan_number(text).stored; }

header_rows detect_header_rows(text_input& input, std::int32_t given_count, std::string& first_data_row,
                               findings* noticed) {
    // Each line read counts as a row, also a piece of a header line longer than one read,
    // so that the count matches the pieces in which the header rows are copied.
    std::int32_t lines_before = 0;
    header_rows found;
    for (;;) {
        if (input.end_of_input()) return found;
        if (noticed != nullptr) found.first_data_line = input.line_of_cursor();
        if (!input.read_line(first_data_row)) return found;
        if (noticed != nullptr && lines_before == 0 && first_data_row.starts_with(utf8_byte_order_mark))
            noticed->note(finding_kind::byte_order_mark, [](finding& entry) { entry.line = 1; });
        if (starts_with_number(first_data_row)) break;
        if (lines_before < INT32_MAX) ++lines_before;
    }
    found.data_row_found = true;
    found.count = given_count < 0 ? lines_before : given_count;
    if (noticed != nullptr && given_count >= 0 && given_count != lines_before) {
        noticed->note(finding_kind::header_rows_differ, [&](finding& entry) {
            entry.line = found.first_data_line;
            entry.number = given_count;
            entry.other_number = lines_before;
        });
    }
    return found;
}

}  // namespace stepavg
