#include "averaging/one_thread_averaging.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "averaging/averaging_checks.hpp"
#include "averaging/block_records.hpp"
#include "averaging/next_rows.hpp"
#include "common/table_constants.hpp"
#include "reading/row_reads.hpp"

namespace stepavg {

namespace {

// A batch holds about this many fields, at least one row.
constexpr std::size_t batch_fields = 1024;

// The block in progress: the rows read join it as its rule says, and when it is complete, its
// record is written.
struct block_progress {
    text_output& result;
    const averaging_layout& layout;
    const block_records& records;
    column_accumulators& columns;
    const averaging_listeners& listeners;
    averaging_checks* checks;
    block_position block;

    // `count` rows joined the block, of which the last has `date`.
    void join(std::size_t count, const row_date& date) {
        layout.blocks.join(block, count, date);
        if (layout.blocks.complete(block)) close();
    }
    void close() {
        if (!records.close(result, block, columns)) {
            // Nothing more is written: the run ends at the next step.
            columns.note_block_beyond_bound(block.last_date);
            block = {};
            return;
        }
        if (checks != nullptr) checks->block_written(block);
        block = {};
        if (listeners.block_written) listeners.block_written();
    }
};

// The values of the row that the general reads are reading. They join the block in progress only
// once the row's every value is read: a row whose read fails (a text among its values, the end
// of the input, a read error) takes no part in any record, not even in the block that the end
// writes.
class held_row {
public:
    // Holds `value` for data column `column` (from 0); false when there is no memory for it.
    bool hold(std::size_t column, double value) {
        if (column >= values_.size() && !grow_to(column + 1)) return false;
        values_[column] = value;
        return true;
    }
    // The first `count` values held join the block in progress of `columns`, which reach them.
    void add_to(column_accumulators& columns, std::size_t count) const {
        for (std::size_t k = 0; k < count; ++k) columns.add(k, values_[k]);
    }

private:
    bool grow_to(std::size_t count) {
        try {
            if (count > values_.capacity()) values_.reserve(std::max(count, 2 * values_.capacity()));
            values_.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        return true;
    }

    std::vector<double> values_;
};

}  // namespace

averaging_outcome average_on_one_thread(text_input& input, text_output& result, const averaging_layout& layout,
                                        column_accumulators& columns, const averaging_listeners& listeners,
                                        block_position block, row_checks_state checks_from) {
    const block_rule& rule = layout.blocks;
    block_records records(layout);
    const std::size_t column_count = layout.column_count();
    std::optional<averaging_checks> checks;
    if (listeners.noticed != nullptr)
        checks.emplace(input, *listeners.noticed, rule.rows_per_block(), layout.data_column_count,
                       std::move(checks_from));
    if (checks && !rule.by_rows())
        checks->watch_calendar(rule, layout.table_step,
                               block.empty() ? std::nullopt : std::optional<row_date>(block.last_date));
    block_progress progress{result, layout, records, columns, listeners, checks ? &*checks : nullptr, block};
    const bool whole_rows = column_count <= whole_row_column_limit && column_count <= columns.reached();
    const std::size_t batch_rows =
        whole_rows ? std::max<std::size_t>(1, batch_fields / (date_field_count + column_count)) : 0;
    record_batch batch(date_field_count, column_count, batch_rows);
    row_outcome end = row_outcome::ended_before_row;
    held_row row_values;
    struct {
        block_progress& progress;
        column_accumulators& columns;
        held_row& values;
        averaging_checks* checks;

        void begins() const {}
        // The date of a row whose values fail still closes the block before it.
        void date_read(const row_date& date) const {
            if (progress.layout.blocks.rows_joining(progress.block, 1, [&](std::size_t) { return date; }) == 0)
                progress.close();
        }
        bool value_read(std::size_t k, double value) const {
            if (checks != nullptr) checks->value_read(k, value);
            if (k >= columns.reached() && !columns.reach(k + 1)) return false;
            return values.hold(k, value);
        }
    } row{progress, columns, row_values, progress.checks};
    for (;;) {
        if (columns.block_beyond_bound()) return averaging_outcome::block_values_beyond_bound;
        const next_rows step =
            read_next_rows(input, whole_rows ? &batch : nullptr, column_count, checks.has_value(), row);
        if (const std::size_t rows = step.whole; rows > 0) {
            if (checks) checks->batch_read(rows);
            // The rows that join the block in progress at once; only the date of the block's
            // last row is written.
            for (std::size_t r = 0; r < rows;) {
                const std::size_t taken = rule.rows_joining(progress.block, rows - r, [&](std::size_t k) {
                    return date_from_fields(batch.integers_of(r + k));
                });
                if (taken == 0) {
                    progress.close();
                    continue;
                }
                if (checks) checks->batch_records_join(batch, r, taken, progress.block.rows);
                columns.add_rows(batch.numbers_from(r, taken), column_count, batch.field_count());
                r += taken;
                progress.join(taken, date_from_fields(batch.integers_of(r - 1)));
            }
            continue;
        }
        end = step.outcome;
        if (end == row_outcome::out_of_memory) return averaging_outcome::out_of_memory;
        if (end != row_outcome::read) break;
        row_values.add_to(columns, column_count);
        if (checks) checks->row_read(step.date, step.date_line, step.end_line, progress.block.rows);
        progress.join(1, step.date);
    }
    // The records of the end stand for the whole input: after a read that failed they would
    // pass a result cut short for a complete one, so nothing more is written.
    const bool whole = !input.read_error() && listeners.input_came_whole();
    if (whole && !progress.block.empty() && rule.written_at_end(progress.block)) progress.close();
    if (columns.block_beyond_bound()) return averaging_outcome::block_values_beyond_bound;
    if (checks) checks->averaging_ended(end, progress.block.rows);
    if (whole) records.write_closing(result, columns);
    return averaging_outcome::completed;
}

}  // namespace stepavg
