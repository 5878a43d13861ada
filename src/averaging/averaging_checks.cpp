#include "averaging/averaging_checks.hpp"

#include <utility>

namespace stepavg {

averaging_checks::averaging_checks(text_input& input, findings& noticed, std::int64_t interval_count,
                                   std::int32_t column_count, row_checks_state from)
    : input_(input), noticed_(noticed), interval_count_(interval_count), column_count_(column_count),
      state_(std::move(from)) {
    input_.count_lines();
}

void averaging_checks::batch_records_join(const record_batch& batch, std::size_t first, std::size_t count,
                                          std::int64_t block_rows) {
    if (count == 0) return;
    state_.rows_join(static_cast<std::int64_t>(count), block_rows, [&] { return input_.line_of_batch_record(first); });
    // The records join one block, so that by the calendar they are of one period: only the
    // first may go back to an earlier period than the row before it.
    date_read(date_from_fields(batch.integers_of(first)), [&] { return input_.line_of_batch_record(first); });
    if (count == 1) return;
    // As a rule each follows the one before by the table's step, which no check need look at.
    const std::size_t end = first + count;
    for (std::size_t r = first + 1; r < end; ++r) {
        if (r += state_.time_steps.steady_records(batch.integers_of(r).data(), batch.field_count(), end - r); r == end)
            break;
        date_read_but_calendar(date_from_fields(batch.integers_of(r)), [&] { return input_.line_of_batch_record(r); });
    }
    if (calendar_) calendar_->dates_of_same_period_read(date_from_fields(batch.integers_of(first + count - 1)));
}

void averaging_checks::row_read(const row_date& date, std::int64_t date_line, std::int64_t end_line,
                                std::int64_t block_rows) {
    const auto line_of_date = [&] { return date_line; };
    state_.rows_join(1, block_rows, line_of_date);
    date_read(date, line_of_date);
    note_row_forms(input_, noticed_, date_line, end_line, column_count_);
}

void averaging_checks::block_written(const block_position& block) {
    // Takes the block's first line from the state, so it runs before the state is told that the
    // block is written.
    if (calendar_) calendar_->block_written(block, state_.block_first_line);
    state_.block_written(noticed_);
}

void averaging_checks::averaging_ended(row_outcome end, std::int64_t block_rows) {
    note_rows_left(state_, noticed_, interval_count_, block_rows, [&] { return input_.line_of_cursor(); });
    note_early_end(input_, noticed_, end);
}

}  // namespace stepavg
