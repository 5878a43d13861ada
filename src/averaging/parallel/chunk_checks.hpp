#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "averaging/row_check_rules.hpp"
#include "averaging/time_step_check.hpp"
#include "common/findings.hpp"
#include "common/row_date.hpp"
#include "reading/record_batch.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

// The --strict checks of one chunk's rows, made on the thread that reads it by the rules of
// row_check_rules.hpp, before anything of the rows before it is known. Its lines count from
// the chunk's first line as line 1, and its rows from its first row as row 0. What a finding
// owes only to its own row (a short or long row, a value too large for a double) is noted at
// once. What depends on the rows before (the time step across the seam, the blocks that the
// rows dated 0 0 0 0 fall into, the line of the row that begins the block in progress) is
// kept for checks_merge, which settles it in file order once the chunk's blocks are known.
class chunk_checks {
public:
    // A row and its line.
    struct row_line {
        std::int64_t row;
        std::int64_t line;
    };
    struct dated_line {
        row_date date;
        std::int64_t line;
    };

    // For rows of `column_count` values.
    explicit chunk_checks(std::int32_t column_count) : column_count_(column_count) {}

    // Nothing read yet; the storage kept.
    void reset();

    // The input just read `count` records as one batch, records `first` on of `rows`.
    void batch_read(text_input& input, const record_batch& rows, std::size_t first, std::size_t count);
    // The general reads begin a row where the input stands (or the reads of one thread take
    // over there).
    void row_begins(text_input& input) {
        row_start_line_ = input.line_of_cursor();
        pending_infinite_.clear();
    }
    // A value read by the general reads for data column `column`, the input standing right
    // behind it: noted only once its row is read whole, as one thread reads the row again
    // where this one gives up.
    void value_read(text_input& input, std::size_t column, double value) {
        if (std::isinf(value)) pending_infinite_.push_back({column, value, input.line_of_cursor()});
    }
    // The general reads read a row, its date on `date_line`, its last value on `end_line`; the
    // input stands behind its rest of line.
    void row_read(const text_input& input, const row_date& date, std::int64_t date_line, std::int64_t end_line);
    // The reading of the chunk ended where the input stands.
    void reading_ended(text_input& input) { end_line_ = input.line_of_cursor(); }

    // What the merge takes. The findings noted at once.
    const findings& noted() const { return noticed_; }
    // The first dates of the chunk (not 0 0 0 0), whose time steps depend on the rows before:
    // up to the one at which two steps in a row are the same, all when none are.
    std::span<const dated_line> unsettled_dates() const { return unsettled_dates_; }
    // After those, the time steps are those that the rows before would give too (see
    // settle_time_steps()): then steps() holds their state at the chunk's end, and noted()
    // their changes.
    bool time_steps_settled() const { return settled_; }
    const time_step_check& steps() const { return steps_; }
    std::span<const row_line> closing_dates() const { return closing_dates_; }
    // The line of row `row` of those read.
    std::int64_t line_of_row(std::int64_t row) const;
    // The line where the last row read by the general reads began: where the reads of one
    // thread take over when the chunk ends inside a row.
    std::int64_t row_start_line() const { return row_start_line_; }
    // The line where the reading ended.
    std::int64_t end_line() const { return end_line_; }

private:
    struct infinite_value {
        std::size_t column;
        double value;
        std::int64_t line;
    };

    void row_on_line(std::int64_t row, std::int64_t line) {
        if (line != next_row_line_) line_jumps_.push_back({row, line});
        next_row_line_ = line + 1;
    }
    template <typename Line_of>
    void date_read(const row_date& date, std::int64_t row, Line_of line_of);
    void settle_time_steps(const row_date& date, std::int64_t line);

    std::int32_t column_count_;
    findings noticed_;
    time_step_check steps_;
    // These lists hold a few entries as a rule. A chunk whose steps never repeat, or whose rows
    // are all dated 0 0 0 0 or stand on lines apart, holds one of 16 to 24 bytes per row: less
    // than a chunk that keeps its rows (8 bytes a field, 5 fields a row at least).
    std::vector<dated_line> unsettled_dates_;
    bool settled_ = false;
    bool have_step_ = false;
    time_step last_step_{};
    std::vector<row_line> closing_dates_;
    // The rows that do not stand on the line behind the row before them (the first row among
    // them): the line of any other row follows from the last of these before it.
    std::vector<row_line> line_jumps_;
    std::int64_t next_row_line_ = 0;
    std::int64_t rows_ = 0;
    std::int64_t row_start_line_ = 1;
    std::int64_t end_line_ = 1;
    std::vector<infinite_value> pending_infinite_;
};

template <typename Line_of>
void chunk_checks::date_read(const row_date& date, std::int64_t row, Line_of line_of) {
    if (date.is_zero()) closing_dates_.push_back({row, line_of()});
    else if (settled_) note_time_step(steps_, noticed_, date, line_of);
    else settle_time_steps(date, line_of());
}

}  // namespace stepavg
