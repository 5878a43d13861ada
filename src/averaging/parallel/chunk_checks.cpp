#include "averaging/parallel/chunk_checks.hpp"

#include <algorithm>

namespace stepavg {

void chunk_checks::reset() {
    noticed_ = {};
    steps_ = {};
    unsettled_dates_.clear();
    settled_ = false;
    have_step_ = false;
    closing_dates_.clear();
    line_jumps_.clear();
    next_row_line_ = 0;
    rows_ = 0;
    row_start_line_ = 1;
    end_line_ = 1;
    pending_infinite_.clear();
}

void chunk_checks::batch_read(text_input& input, const record_batch& rows, std::size_t first, std::size_t count) {
    note_batch_row_forms(input, noticed_, count, column_count_);
    if (input.batch_records_on_their_own_lines()) {
        row_on_line(rows_, input.line_of_batch_record(0));
        next_row_line_ += static_cast<std::int64_t>(count) - 1;
    } else {
        for (std::size_t r = 0; r < count; ++r)
            row_on_line(rows_ + static_cast<std::int64_t>(r), input.line_of_batch_record(r));
    }
    for (std::size_t r = 0; r < count; ++r) {
        // Once the steps are settled, as a rule each row follows the one before by the table's
        // step, which no check need look at.
        if (settled_) {
            r += steps_.steady_records(rows.integers_of(first + r).data(), rows.field_count(), count - r);
            if (r == count) break;
        }
        date_read(date_from_fields(rows.integers_of(first + r)), rows_ + static_cast<std::int64_t>(r),
                  [&] { return input.line_of_batch_record(r); });
    }
    rows_ += static_cast<std::int64_t>(count);
}

void chunk_checks::row_read(const text_input& input, const row_date& date, std::int64_t date_line,
                            std::int64_t end_line) {
    note_row_forms(input, noticed_, date_line, end_line, column_count_);
    for (const infinite_value& value : pending_infinite_)
        note_infinite_value(noticed_, value.column, value.value, value.line);
    pending_infinite_.clear();
    row_on_line(rows_, date_line);
    date_read(date, rows_, [&] { return date_line; });
    ++rows_;
}

// The checks of the time step start here without the rows before, so that their state, and the
// changes they see, may differ from those that the rows before would give. They are the same
// from the first two equal steps in a row on: each sets a checker that knows a step, whatever
// it knew, to that step and no change pending (time_step_check.hpp). Up to there the dates are
// kept, for the merge to check against the rows before; as a rule that is three rows.
void chunk_checks::settle_time_steps(const row_date& date, std::int64_t line) {
    if (!unsettled_dates_.empty()) {
        const time_step step = step_between(unsettled_dates_.back().date, date);
        settled_ = have_step_ && step == last_step_;
        last_step_ = step;
        have_step_ = true;
    }
    unsettled_dates_.push_back({date, line});
    steps_.changes_at(date);
}

std::int64_t chunk_checks::line_of_row(std::int64_t row) const {
    const auto after = std::upper_bound(line_jumps_.begin(), line_jumps_.end(), row,
                                        [](std::int64_t r, const row_line& jump) { return r < jump.row; });
    if (after == line_jumps_.begin()) return 0;
    const row_line& jump = after[-1];
    return jump.line + (row - jump.row);
}

}  // namespace stepavg
