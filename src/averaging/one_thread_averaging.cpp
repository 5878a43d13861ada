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
        records.close(result, block, columns);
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
    const auto hold_value = [&](std::size_t k, double value) {
        if (checks) checks->value_read(k, value);
        if (k >= columns.reached() && !columns.reach(k + 1)) return false;
        return row_values.hold(k, value);
    };
    for (;;) {
        if (const std::size_t rows = whole_rows ? input.read_short_records(batch) : 0; rows > 0) {
            if (checks) checks->batch_read(rows);
            // The rows that join the block in progress at once; only the date of the block's
            // last row is written.
            for (std::size_t row = 0; row < rows;) {
                const std::size_t taken = rule.rows_joining(progress.block, rows - row, [&](std::size_t k) {
                    return date_from_fields(batch.integers_of(row + k));
                });
                if (taken == 0) {
                    progress.close();
                    continue;
                }
                if (checks) checks->batch_records_join(batch, row, taken, progress.block.rows);
                columns.add_rows(batch.numbers_from(row, taken), column_count, batch.field_count());
                row += taken;
                progress.join(taken, date_from_fields(batch.integers_of(row - 1)));
            }
            continue;
        }
        row_date date;
        if (end = read_date(input, date); end != row_outcome::read) break;
        // The date of a row whose values fail still closes the block before it.
        if (rule.rows_joining(progress.block, 1, [&](std::size_t) { return date; }) == 0) progress.close();
        const std::int64_t date_line = checks ? input.line_of_cursor() : 0;
        end = read_row_values(input, column_count, hold_value);
        if (end == row_outcome::out_of_memory) return averaging_outcome::out_of_memory;
        if (end != row_outcome::read) break;
        row_values.add_to(columns, column_count);
        const std::int64_t end_line = checks ? input.line_of_cursor() : 0;
        input.discard_line();
        if (checks) checks->row_read(date, date_line, end_line, progress.block.rows);
        progress.join(1, date);
    }
    // The records of the end stand for the whole input: after a read that failed they would
    // pass a result cut short for a complete one, so nothing more is written.
    const bool whole = !input.read_error() && listeners.input_came_whole();
    if (whole && !progress.block.empty() && rule.written_at_end(progress.block)) progress.close();
    if (checks) checks->averaging_ended(end, progress.block.rows);
    if (whole) records.write_closing(result, columns);
    return averaging_outcome::completed;
}

}  // namespace stepavg
