#include "averaging/parallel/checks_merge.hpp"

#include <cstddef>

namespace stepavg {

namespace {

// A chunk's finding of `kind` as the run's, at `line` of the input.
void note_as_the_runs(findings& noticed, finding_kind kind, const finding& found, std::int64_t line) {
    noticed.note(
        kind,
        [&](finding& entry) {
            entry = found;
            entry.count = 0;
            entry.line = line;
        },
        found.count);
}

}  // namespace

checks_merge::checks_merge(findings& noticed, const averaging_layout& layout, std::int64_t first_line)
    : noticed_(noticed), blocks_(layout.blocks), chunk_first_line_(first_line), takeover_line_(first_line),
      end_line_(first_line) {
    if (!blocks_.by_rows()) calendar_.emplace(blocks_, layout.table_step, noticed_);
}

void checks_merge::chunk_written(const chunk& c, bool head_closed_block) {
    if (!c.checks) {
        // Left to one thread before it was read: nothing of it was taken.
        takeover_line_ = end_line_ = chunk_first_line_;
        return;
    }
    const chunk_checks& checks = *c.checks;
    merge_time_steps(checks);
    if (calendar_) merge_calendar(c, checks);
    // What a chunk noted of its rows on their own lines, in file order behind what came before.
    for (std::size_t k = 0; k < finding_kind_count; ++k) {
        const auto kind = static_cast<finding_kind>(k);
        const finding& found = checks.noted().of(kind);
        if (found.count == 0) continue;
        note_as_the_runs(noticed_, kind, found, line_in_input(found.line));
    }
    noticed_.take_infinite_columns(checks.noted());
    merge_closing_dates(c, checks, head_closed_block);
    const auto rows = static_cast<std::int64_t>(c.rows_read);
    if (rows > 0 && state_.rows_read == 0) state_.first_data_line = line_in_input(checks.line_of_row(0));
    state_.rows_read += rows;
    if (c.tail_rows > 0)
        state_.block_first_line = line_in_input(checks.line_of_row(rows - static_cast<std::int64_t>(c.tail_rows)));
    takeover_line_ = line_in_input(checks.row_start_line());
    end_line_ = line_in_input(checks.end_line());
    // A chunk that goes on to the next ends where the next begins.
    chunk_first_line_ = end_line_;
}

void checks_merge::input_ended(const block_position& last) {
    if (!calendar_ || !blocks_.written_at_end(last)) return;
    calendar_->block_written(last, state_.block_first_line);
    state_.block_written(noticed_);
}

// The blocks that end at the seam, as the writing step ends them: the block in progress before
// the chunk, where the chunk's first row begins another period; the block that its head rows
// joined, where rows behind them begin another. Then the blocks that the chunk's summing checked
// inside it, behind those in file order.
void checks_merge::merge_calendar(const chunk& c, const chunk_checks& checks) {
    const auto line_of_row = [&](std::int64_t row) { return line_in_input(checks.line_of_row(row)); };
    const auto head = static_cast<std::int64_t>(c.head_rows);
    if (head > 0) {
        const row_date first = c.date_of(0);
        if (!block_.empty() && !blocks_.same_period(block_.last_date, first)) {
            calendar_->block_written(block_, state_.block_first_line);
            calendar_->period_begins(block_.last_date, first, [&] { return line_of_row(0); });
            block_ = {};
        }
        if (block_.empty()) state_.block_first_line = line_of_row(0);
        blocks_.join(block_, c.head_rows, c.date_of(c.head_rows - 1));
    }
    if ((c.blocks > 0 || c.tail_rows > 0) && !block_.empty()) {
        calendar_->block_written(block_, state_.block_first_line);
        calendar_->period_begins(block_.last_date, c.after_head_date, [&] { return line_of_row(head); });
        block_ = {};
    }
    for (const finding_kind kind : {finding_kind::period_short, finding_kind::period_goes_back}) {
        const finding& found = c.calendar_found.of(kind);
        if (found.count == 0) continue;
        note_as_the_runs(noticed_, kind, found, line_of_row(found.line));
    }
    if (c.tail_rows > 0) block_ = {static_cast<row_count>(c.tail_rows), c.tail_last_date};
}

// The first dates of the chunk follow the dates before it as one thread would follow them;
// from where the chunk's time steps are settled on, its own state and changes are those.
void checks_merge::merge_time_steps(const chunk_checks& checks) {
    for (const chunk_checks::dated_line& row : checks.unsettled_dates())
        note_time_step(state_.time_steps, noticed_, row.date, [&] { return line_in_input(row.line); });
    if (checks.time_steps_settled()) state_.time_steps = checks.steps();
}

// The rows dated 0 0 0 0 of the head join the block in progress, those of the complete blocks
// are written with them, those of the tail begin the next block.
void checks_merge::merge_closing_dates(const chunk& c, const chunk_checks& checks, bool head_closed_block) {
    const auto head = static_cast<std::int64_t>(c.head_rows);
    const auto tail_start = static_cast<std::int64_t>(c.rows_read - c.tail_rows);
    const auto join = [&](const chunk_checks::row_line& row) {
        state_.closing_date_joins(noticed_, [&] { return line_in_input(row.line); });
    };
    const std::span<const chunk_checks::row_line> closing = checks.closing_dates();
    std::size_t next = 0;
    for (; next < closing.size() && closing[next].row < head; ++next) join(closing[next]);
    // Written blocks whose dates 0 0 0 0 are told together give the same count and first line
    // as told block by block.
    if (head_closed_block) state_.block_written(noticed_);
    for (; next < closing.size() && closing[next].row < tail_start; ++next) join(closing[next]);
    if (c.blocks > 0) state_.block_written(noticed_, static_cast<std::int64_t>(c.blocks));
    for (; next < closing.size(); ++next) join(closing[next]);
}

}  // namespace stepavg
