#include "layout_detection/data_column_detection.hpp"

#include <algorithm>

#include "common/table_constants.hpp"
#include "reading/character_classes.hpp"
#include "reading/number_scan.hpp"

namespace stepavg {

std::string_view drop_first_field(std::string_view text) {
    const auto separator = std::find_if(text.begin(), text.end(), is_field_separator);
    const auto cut = separator == text.end() ? text.begin() : separator;
    const auto rest = std::find_if_not(cut, text.end(), is_field_separator);
    return text.substr(static_cast<std::size_t>(rest - text.begin()));
}

data_column_layout detect_data_columns(std::string_view first_data_row) {
    std::string_view rest = first_data_row;
    for (std::size_t field = 0; field < date_field_count; ++field) rest = drop_first_field(rest);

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
        const std::string_view field = rest;
        rest = drop_first_field(rest);
        if (!read.stored) {
            // The field as the user sees it: without the line end or the separator behind it.
            const auto shown = field.substr(0, field.size() - rest.size());
            const auto begin = std::find_if_not(shown.begin(), shown.end(), is_white_space);
            layout.stopping_field.assign(begin, std::find_if(begin, shown.end(), is_white_space));
            break;
        }
        ++layout.count;
    }
    layout.text_left = rest;
    return layout;
}

void note_column_count_doubts(const data_column_layout& layout, std::string_view first_data_row,
                              std::int64_t first_data_line, findings& noticed) {
    if (!layout.stopping_field.empty()) {
        noticed.note(finding_kind::column_count_stopped, [&](finding& entry) {
            entry.line = first_data_line;
            entry.text = layout.stopping_field;
            entry.number = layout.count;
            entry.other_number = static_cast<std::int64_t>(date_field_count) + layout.count + 1;
        });
        return;
    }
    const bool row_cut = first_data_row.size() == max_line_read && first_data_row.back() != '\n';
    if (row_cut) {
        noticed.note(finding_kind::column_count_cut, [&](finding& entry) {
            entry.line = first_data_line;
            entry.number = layout.count;
        });
    }
}

}  // namespace stepavg
