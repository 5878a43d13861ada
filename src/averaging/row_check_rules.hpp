#pragma once

#include <cstddef>
#include <cstdint>

#include "averaging/time_step_check.hpp"
#include "common/findings.hpp"
#include "common/row_date.hpp"
#include "reading/row_reads.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

// The rules of the --strict checks of the data rows, each written once: the checks that
// follow the rows on one thread (averaging_checks.hpp) and those that the threads make per
// chunk and merge at the seams (parallel/chunk_checks.hpp, parallel/checks_merge.hpp) both
// apply them. A line is asked for (`line_of()`) only where a finding needs it.

// What the checks carry from one row to the next: what the checks of later rows need to know
// of the rows before them. The checks of one thread hold it as they go; the merge of the
// chunks' checks makes it up at each seam and hands it to one thread where that one takes
// over.
struct row_checks_state {
    time_step_check time_steps;
    std::int64_t rows_read = 0;
    std::int64_t blocks_written = 0;
    std::int64_t first_data_line = 0;
    // The line of the first row of the block in progress.
    std::int64_t block_first_line = 0;
    // Rows dated 0 0 0 0 in the block in progress: they count once the block is written.
    std::int64_t closing_dates_in_block = 0;
    std::int64_t first_closing_date_line = 0;

    // `count` rows join the block, which held `block_rows`: the first of them, on
    // `first_line()`, may be the first data row, or begin a block.
    template <typename Line_of>
    void rows_join(std::int64_t count, std::int64_t block_rows, Line_of first_line) {
        if (rows_read == 0) first_data_line = first_line();
        if (block_rows == 0) block_first_line = first_line();
        rows_read += count;
    }
    // A row dated 0 0 0 0, on `line_of()`, joins the block in progress.
    template <typename Line_of>
    void closing_date_joins(const findings& noticed, Line_of line_of) {
        if (closing_dates_in_block++ == 0 && !noticed.noted(finding_kind::closing_record_averaged))
            first_closing_date_line = line_of();
    }
    // `blocks` blocks were written, which hold the rows dated 0 0 0 0 that joined since the
    // last block written before them.
    void block_written(findings& noticed, std::int64_t blocks = 1);
};

// A row dated `date` (not 0 0 0 0), on `line_of()`, follows those that `steps` saw.
template <typename Line_of>
void note_time_step(time_step_check& steps, findings& noticed, const row_date& date, Line_of line_of) {
    if (!steps.changes_at(date)) return;
    noticed.note(finding_kind::time_step_changed, [&](finding& entry) {
        entry.line = line_of();
        entry.text = describe(steps.expected());
        entry.other_text = describe(steps.last());
    });
}

// The input just read `records` records as one batch: whether each took its values from its
// own line, and whether the last one's line held more.
void note_batch_row_forms(text_input& input, findings& noticed, std::size_t records, std::int32_t column_count);

// A row read by the general reads, its date on `date_line`, its last value on `end_line`; the
// input stands behind its rest of line.
void note_row_forms(const text_input& input, findings& noticed, std::int64_t date_line, std::int64_t end_line,
                    std::int32_t column_count);

// An infinite value read for data column `column` (from 0) on `line`.
void note_infinite_value(findings& noticed, std::size_t column, double value, std::int64_t line);

// The rows that no written block took, once the input has no more rows: `block_rows` in the
// block in progress; `line_at_end()` where the reads stand when no row was read at all.
template <typename Line_of>
void note_rows_left(const row_checks_state& state, findings& noticed, std::int64_t interval_count,
                    std::int64_t block_rows, Line_of line_at_end) {
    if (state.blocks_written == 0) {
        noticed.note(finding_kind::no_complete_block, [&](finding& entry) {
            entry.line = state.rows_read > 0 ? state.first_data_line : line_at_end();
            entry.number = state.rows_read;
            entry.other_number = interval_count;
        });
    } else if (block_rows > 0) {
        noticed.note(
            finding_kind::rows_not_used, [&](finding& entry) { entry.line = state.block_first_line; }, block_rows);
    }
}

// The averaging ended as `end` tells: the end of the input in the middle of a row, or a text
// that is not a number, where `input` stands.
void note_early_end(text_input& input, findings& noticed, row_outcome end);

}  // namespace stepavg
