#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "averaging/block_rule.hpp"
#include "averaging/calendar_checks.hpp"
#include "averaging/row_check_rules.hpp"
#include "common/findings.hpp"
#include "common/row_date.hpp"
#include "reading/record_batch.hpp"
#include "reading/row_reads.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

// What the averaging on one thread passes over in silence, noted for a report when the user
// asks for it: rows whose values came from the next line or whose line held more, dates that
// break the time step or that belong to an earlier result's closing record, values beyond the
// range of a double, the rows that no written block took, a last row that the end of the input
// cut off, and the text that ended the averaging early; with blocks by the calendar, what
// calendar_checks.hpp watches. The rules of the rows are those of row_check_rules.hpp. Nothing
// here changes what the averaging does. Lines are asked of the input only where a finding
// needs them, while the positions of the reads are still valid.
class averaging_checks {
public:
    // `from`: what the checks of the rows before this input's knew, where one thread takes
    // over from the threads.
    averaging_checks(text_input& input, findings& noticed, std::int64_t interval_count, std::int32_t column_count,
                     row_checks_state from = {});

    // The input just read `records` records as one batch: whether each took its values from
    // its own line, and whether the last one's line held more.
    void batch_read(std::size_t records) { note_batch_row_forms(input_, noticed_, records, column_count_); }
    // Records `first` to `first + count` of that batch join the block, which held `block_rows`.
    void batch_records_join(const record_batch& batch, std::size_t first, std::size_t count, std::int64_t block_rows);
    // A row read by the general reads, its date on `date_line`, its last value on `end_line`;
    // the input stands behind its rest of line.
    void row_read(const row_date& date, std::int64_t date_line, std::int64_t end_line, std::int64_t block_rows);

    // A value read by the general reads for data column `column` (from 0), the input standing
    // right behind it. The batches need no look: their short forms are always finite.
    void value_read(std::size_t column, double value) {
        if (std::isinf(value)) note_infinite_value(noticed_, column, value, input_.line_of_cursor());
    }

    void block_written(const block_position& block);
    // Blocks by the calendar: their own checks too, at the table's time step `table_step`,
    // behind a row dated `previous` where other reads saw the rows before.
    void watch_calendar(const block_rule& blocks, std::optional<time_step> table_step,
                        std::optional<row_date> previous) {
        calendar_.emplace(blocks, table_step, noticed_, previous);
    }
    // The averaging ended as `end` tells (a text that is not a number, the end of the input
    // before a row or in one), with `block_rows` rows in the block in progress.
    void averaging_ended(row_outcome end, std::int64_t block_rows);

private:
    template <typename Line_of>
    void date_read(const row_date& date, Line_of line_of);
    // The checks of date_read() but those of the calendar.
    template <typename Line_of>
    void date_read_but_calendar(const row_date& date, Line_of line_of);

    text_input& input_;
    findings& noticed_;
    std::int64_t interval_count_;
    std::int32_t column_count_;
    row_checks_state state_;
    std::optional<calendar_checks> calendar_;
};

template <typename Line_of>
void averaging_checks::date_read(const row_date& date, Line_of line_of) {
    if (calendar_) calendar_->date_read(date, line_of);
    date_read_but_calendar(date, line_of);
}

template <typename Line_of>
void averaging_checks::date_read_but_calendar(const row_date& date, Line_of line_of) {
    if (date.is_zero()) state_.closing_date_joins(noticed_, line_of);
    else note_time_step(state_.time_steps, noticed_, date, line_of);
}

}  // namespace stepavg
