#include "averaging/interval_averaging.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/table_constants.hpp"
#include "averaging/averaging_checks.hpp"
#include "averaging/block_records.hpp"
#include "reading/row_reads.hpp"

namespace stepavg {

namespace {

// Adds the row's valid values to the block. The reads take white space, line ends included,
// before each value, so a short row takes its last values from the next line.
row_outcome read_row_values(text_input& input, column_accumulators& columns, std::size_t column_count,
                            averaging_checks* checks) {
    for (std::size_t k = 0; k < column_count; ++k) {
        double value = 0.0;
        if (const read_status status = input.read_number(value); status != read_status::stored)
            return outcome_of(status, false);
        if (checks != nullptr) checks->value_read(k, value);
        if (k >= columns.reached() && !columns.reach(k + 1)) return row_outcome::out_of_memory;
        columns.add(k, value);
    }
    return row_outcome::read;
}

// A batch holds about this many fields, at least one row.
constexpr std::size_t batch_fields = 1024;

// The block in progress: the rows read join it, and when they complete it, its record is
// written.
struct block_progress {
    text_output& result;
    const averaging_layout& layout;
    column_accumulators& columns;
    const averaging_listeners& listeners;
    averaging_checks* checks;
    std::int64_t rows = 0;

    std::size_t rows_to_end() const { return static_cast<std::size_t>(layout.interval_count - rows); }

    // `count` rows, at most rows_to_end(), of which the last has `date`.
    void end_rows(std::size_t count, const row_date& date) {
        rows += static_cast<std::int64_t>(count);
        if (rows < layout.interval_count) return;
        write_interval_record(result, date, columns, layout.data_column_count);
        columns.close_block();
        rows = 0;
        if (checks != nullptr) checks->block_written();
        if (listeners.block_written) listeners.block_written();
    }
};

}  // namespace

averaging_outcome average_intervals(text_input& input, text_output& result, const averaging_layout& layout,
                                    column_accumulators& columns, const averaging_listeners& listeners,
                                    std::int64_t rows_in_block) {
    const std::size_t column_count =
        layout.data_column_count > 0 ? static_cast<std::size_t>(layout.data_column_count) : 0;
    std::optional<averaging_checks> checks;
    if (listeners.noticed != nullptr)
        checks.emplace(input, *listeners.noticed, layout.interval_count, layout.data_column_count);
    block_progress block{result, layout, columns, listeners, checks ? &*checks : nullptr, rows_in_block};
    const bool whole_rows = column_count <= whole_row_column_limit && column_count <= columns.reached();
    const std::size_t batch_rows = whole_rows ? std::max<std::size_t>(1, batch_fields / (date_field_count + column_count)) : 0;
    record_batch batch(date_field_count, column_count, batch_rows);
    row_outcome end = row_outcome::ended_before_row;
    for (;;) {
        if (const std::size_t rows = whole_rows ? input.read_short_records(batch) : 0; rows > 0) {
            if (checks) checks->batch_read(rows);
            // The rows up to the end of the block in progress at once; only the date of the
            // block's last row is written.
            for (std::size_t row = 0; row < rows;) {
                const std::size_t taken = std::min(rows - row, block.rows_to_end());
                if (checks) checks->batch_records_join(batch, row, taken, block.rows);
                columns.add_rows(batch.numbers_from(row, taken), column_count, batch.field_count());
                row += taken;
                block.end_rows(taken, date_from_fields(batch.integers_of(row - 1)));
            }
            continue;
        }
        row_date date;
        if (end = read_date(input, date); end != row_outcome::read) break;
        const std::int64_t date_line = checks ? input.line_of_cursor() : 0;
        end = read_row_values(input, columns, column_count, block.checks);
        if (end == row_outcome::out_of_memory) return averaging_outcome::out_of_memory;
        if (end != row_outcome::read) break;
        const std::int64_t end_line = checks ? input.line_of_cursor() : 0;
        input.discard_line();
        if (checks) checks->row_read(date, date_line, end_line, block.rows);
        block.end_rows(1, date);
    }
    if (checks) checks->averaging_ended(end, block.rows);
    write_closing_record(result, columns, layout.data_column_count);
    return averaging_outcome::completed;
}

}  // namespace stepavg
