#include "layout_detection/data_column_detection.hpp"

#include <algorithm>

#include "common/character_classes.hpp"
#include "common/number_scan.hpp"

namespace stepavg {

namespace {
constexpr int date_field_count = 4;
}

std::string_view drop_first_field(std::string_view text) {
    const auto separator = std::find_if(text.begin(), text.end(), is_field_separator);
    const auto cut = separator == text.end() ? text.begin() : separator;
    const auto rest = std::find_if_not(cut, text.end(), is_field_separator);
    return text.substr(static_cast<std::size_t>(rest - text.begin()));
}

data_column_layout detect_data_columns(std::string_view first_data_row) {
    std::string_view rest = first_data_row;
    for (int field = 0; field < date_field_count; ++field) rest = drop_first_field(rest);

    // A tab behind the row, after its line end, puts a separator behind the last value, so
    // that every removal below makes the text shorter and the count always ends.
    std::string row(rest);
    row.push_back('\t');
    rest = row;

    data_column_layout layout;
    for (;;) {
        // The read is made on the whole remaining text: it skips white space, line ends
        // included, so only the beginning of the next field that holds anything decides.
        const number_scan_result read = scan_number(rest);
        rest = drop_first_field(rest);
        if (!read.stored) break;
        ++layout.count;
    }
    layout.text_left = rest;
    return layout;
}

}  // namespace stepavg
