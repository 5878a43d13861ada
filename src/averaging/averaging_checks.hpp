#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "averaging/block_rule.hpp"
#include "averaging/calendar_checks.hpp"
#include "averaging/time_step_check.hpp"
#include "common/findings.hpp"
#include "common/row_date.hpp"
#include "reading/record_batch.hpp"
#include "reading/row_reads.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

// What the averaging passes over in silence, noted for a report when the user asks for it:
// rows whose values came from the next line or whose line held more, dates that break the
// time step or that belong to an earlier result's closing record, values beyond the range of
// a double, the rows that no written block took, a last row that the end of the input cut
// off, and the text that ended the averaging early. Nothing here changes what the
// averaging does. Lines are asked of the input only where a finding needs them, while the
// positions of the reads are still valid.
class averaging_checks {
public:
    averaging_checks(text_input& input, findings& noticed, std::int64_t interval_count, std::int32_t column_count);

    // The input just read `records` records as one batch: whether each took its values from
    // its own line, and whether the last one's line held more.
    void batch_read(std::size_t records);
    // Records `first` to `first + count` of that batch join the block, which held `block_rows`.
    void batch_records_join(const record_batch& batch, std::size_t first, std::size_t count, std::int64_t block_rows);
    // A row read by the general reads, its date on `date_line`, its last value on `end_line`;
    // the input stands behind its rest of line.
    void row_read(const row_date& date, std::int64_t date_line, std::int64_t end_line, std::int64_t block_rows);

    // A value read by the general reads for data column `column` (from 0), the input standing
    // right behind it. The batches need no look: their short forms are always finite.
    void value_read(std::size_t column, double value) {
        if (std::isinf(value)) infinite_value_read(column, value);
    }

    void block_written(const block_position& block);
    // Blocks by the calendar: their own checks too.
    void watch_calendar(const block_rule& blocks) { calendar_.emplace(blocks, noticed_); }
    // The averaging ended as `end` tells (a text that is not a number, the end of the input
    // before a row or in one), with `block_rows` rows in the block in progress.
    void averaging_ended(row_outcome end, std::int64_t block_rows);

private:
    void infinite_value_read(std::size_t column, double value);
    template <typename Line_of>
    void rows_join(std::size_t count, std::int64_t block_rows, Line_of first_line);
    template <typename Line_of>
    void date_read(const row_date& date, Line_of line_of);

    text_input& input_;
    findings& noticed_;
    std::int64_t interval_count_;
    std::int32_t column_count_;
    time_step_check time_steps_;
    std::int64_t rows_read_ = 0;
    std::int64_t blocks_written_ = 0;
    std::int64_t first_data_line_ = 0;
    std::int64_t block_first_line_ = 0;
    // Rows dated 0 0 0 0 in the block in progress: they count once the block is written.
    std::int64_t closing_dates_in_block_ = 0;
    std::int64_t first_closing_date_line_ = 0;
    std::optional<calendar_checks> calendar_;
};

// Rows join the block: the first of them may be the first data row, or begin a block.
template <typename Line_of>
void averaging_checks::rows_join(std::size_t count, std::int64_t block_rows, Line_of first_line) {
    if (rows_read_ == 0) first_data_line_ = first_line();
    if (block_rows == 0) block_first_line_ = first_line();
    rows_read_ += static_cast<std::int64_t>(count);
}

template <typename Line_of>
void averaging_checks::date_read(const row_date& date, Line_of line_of) {
    if (calendar_) calendar_->date_read(date, line_of);
    if (date.is_zero()) {
        if (closing_dates_in_block_++ == 0 && !noticed_.noted(finding_kind::closing_record_averaged))
            first_closing_date_line_ = line_of();
        return;
    }
    if (!time_steps_.changes_at(date)) return;
    noticed_.note(finding_kind::time_step_changed, [&](finding& entry) {
        entry.line = line_of();
        entry.text = describe(time_steps_.expected());
        entry.other_text = describe(time_steps_.last());
    });
}

}  // namespace stepavg
