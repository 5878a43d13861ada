#include "averaging/averaging_checks.hpp"

namespace stepavg {

namespace {
// The stopping text is shown up to this many bytes.
constexpr std::size_t longest_text_shown = 40;
}  // namespace

averaging_checks::averaging_checks(text_input& input, findings& noticed, std::int64_t interval_count,
                                   std::int32_t column_count)
    : input_(input), noticed_(noticed), interval_count_(interval_count), column_count_(column_count) {
    input_.count_lines();
}

void averaging_checks::batch_read(std::size_t records) {
    // As a rule each record stands on a line of its own; only otherwise is each looked at.
    bool last_took_from_next_line = false;
    if (!input_.batch_records_on_their_own_lines()) {
        for (std::size_t r = 0; r < records; ++r) {
            if (!input_.batch_record_numbers_on_later_line(r)) continue;
            noticed_.note(finding_kind::short_row, [&](finding& entry) {
                entry.line = input_.line_of_batch_record(r);
                entry.number = column_count_;
            });
            last_took_from_next_line = r + 1 == records;
        }
    }
    // A short row drops the rest of the next line: that is the row it lost, not a long row.
    if (input_.discard_dropped_text() && !last_took_from_next_line) {
        noticed_.note(finding_kind::long_row, [&](finding& entry) {
            entry.line = input_.line_of_batch_record(records - 1);
            entry.number = column_count_;
        });
    }
}

void averaging_checks::batch_records_join(const record_batch& batch, std::size_t first, std::size_t count,
                                          std::int64_t block_rows) {
    if (count == 0) return;
    rows_join(count, block_rows, [&] { return input_.line_of_batch_record(first); });
    for (std::size_t r = first; r < first + count; ++r)
        date_read(date_from_fields(batch.integers_of(r)), [&] { return input_.line_of_batch_record(r); });
}

void averaging_checks::row_read(const row_date& date, std::int64_t date_line, std::int64_t end_line,
                                std::int64_t block_rows) {
    const auto line_of_date = [&] { return date_line; };
    rows_join(1, block_rows, line_of_date);
    date_read(date, line_of_date);
    if (end_line != date_line) {
        noticed_.note(finding_kind::short_row, [&](finding& entry) {
            entry.line = date_line;
            entry.number = column_count_;
        });
    }
    if (input_.discard_dropped_text() && end_line == date_line) {
        noticed_.note(finding_kind::long_row, [&](finding& entry) {
            entry.line = end_line;
            entry.number = column_count_;
        });
    }
}

void averaging_checks::infinite_value_read(std::size_t column, double value) {
    // Counted as missing, minus infinity changes no mean; infinity makes its column's infinite.
    noticed_.note(value > 0 ? finding_kind::infinite_value : finding_kind::minus_infinite_value, [&](finding& entry) {
        entry.line = input_.line_of_cursor();
        entry.number = static_cast<std::int64_t>(column) + 1;
    });
}

void averaging_checks::block_written(const block_position& block) {
    ++blocks_written_;
    if (calendar_) calendar_->block_written(block, block_first_line_);
    if (closing_dates_in_block_ > 0) {
        noticed_.note(
            finding_kind::closing_record_averaged, [&](finding& entry) { entry.line = first_closing_date_line_; },
            closing_dates_in_block_);
    }
    closing_dates_in_block_ = 0;
}

void averaging_checks::averaging_ended(row_outcome end, std::int64_t block_rows) {
    if (blocks_written_ == 0) {
        noticed_.note(finding_kind::no_complete_block, [&](finding& entry) {
            entry.line = rows_read_ > 0 ? first_data_line_ : input_.line_of_cursor();
            entry.number = rows_read_;
            entry.other_number = interval_count_;
        });
    } else if (block_rows > 0) {
        noticed_.note(
            finding_kind::rows_not_used, [&](finding& entry) { entry.line = block_first_line_; }, block_rows);
    }
    if (end == row_outcome::ended_in_row)
        noticed_.note(finding_kind::last_row_cut_off, [&](finding& entry) { entry.line = input_.line_of_last_text(); });
    if (end == row_outcome::stopped_at_text) {
        noticed_.note(finding_kind::stopped_at_text, [&](finding& entry) {
            entry.line = input_.line_of_cursor();
            entry.text = input_.text_at_cursor(longest_text_shown);
            entry.number = input_.lines_left_unread();
        });
    }
}

}  // namespace stepavg
