#include "averaging/row_check_rules.hpp"

namespace stepavg {

namespace {
// The stopping text is shown up to this many bytes.
constexpr std::size_t longest_text_shown = 40;
}  // namespace

void row_checks_state::block_written(findings& noticed, std::int64_t blocks) {
    blocks_written += blocks;
    if (closing_dates_in_block > 0) {
        noticed.note(
            finding_kind::closing_record_averaged, [&](finding& entry) { entry.line = first_closing_date_line; },
            closing_dates_in_block);
    }
    closing_dates_in_block = 0;
}

void note_batch_row_forms(text_input& input, findings& noticed, std::size_t records, std::int32_t column_count) {
    // As a rule each record stands on a line of its own; only otherwise is each looked at.
    bool last_took_from_next_line = false;
    if (!input.batch_records_on_their_own_lines()) {
        for (std::size_t r = 0; r < records; ++r) {
            if (!input.batch_record_numbers_on_later_line(r)) continue;
            noticed.note(finding_kind::short_row, [&](finding& entry) {
                entry.line = input.line_of_batch_record(r);
                entry.number = column_count;
            });
            last_took_from_next_line = r + 1 == records;
        }
    }
    // A short row drops the rest of the next line: that is the row it lost, not a long row.
    if (input.discard_dropped_text() && !last_took_from_next_line) {
        noticed.note(finding_kind::long_row, [&](finding& entry) {
            entry.line = input.line_of_batch_record(records - 1);
            entry.number = column_count;
        });
    }
}

void note_row_forms(const text_input& input, findings& noticed, std::int64_t date_line, std::int64_t end_line,
                    std::int32_t column_count) {
    if (end_line != date_line) {
        noticed.note(finding_kind::short_row, [&](finding& entry) {
            entry.line = date_line;
            entry.number = column_count;
        });
    }
    if (input.discard_dropped_text() && end_line == date_line) {
        noticed.note(finding_kind::long_row, [&](finding& entry) {
            entry.line = end_line;
            entry.number = column_count;
        });
    }
}

void note_infinite_value(findings& noticed, std::size_t column, double value, std::int64_t line) {
    // Counted as missing, minus infinity changes no mean; infinity makes its column's infinite.
    if (value > 0) noticed.infinite_value_in(column);
    noticed.note(value > 0 ? finding_kind::infinite_value : finding_kind::minus_infinite_value, [&](finding& entry) {
        entry.line = line;
        entry.number = static_cast<std::int64_t>(column) + 1;
    });
}

void note_early_end(text_input& input, findings& noticed, row_outcome end) {
    if (end == row_outcome::ended_in_row)
        noticed.note(finding_kind::last_row_cut_off, [&](finding& entry) { entry.line = input.line_of_last_text(); });
    if (end == row_outcome::stopped_at_text) {
        noticed.note(finding_kind::stopped_at_text, [&](finding& entry) {
            entry.line = input.line_of_cursor();
            entry.text = input.text_at_cursor(longest_text_shown);
            entry.number = input.lines_left_unread();
        });
    }
}

}  // namespace stepavg
