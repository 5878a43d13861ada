#include "interval_averaging/interval_averaging.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "interval_averaging/result_writer.hpp"
#include "run_control/console_messages.hpp"

namespace stepavg {

namespace {

enum class row_outcome { read, stopped, out_of_memory };

bool read_date(text_input& input, row_date& date) {
    return input.read_integer(date.year) == read_status::stored && input.read_integer(date.month) == read_status::stored &&
           input.read_integer(date.day) == read_status::stored && input.read_integer(date.hour) == read_status::stored;
}

// Adds the row's valid values to the block. The reads take white space, line ends included,
// before each value, so a short row takes its last values from the next line.
row_outcome read_row_values(text_input& input, column_accumulators& columns, std::size_t column_count) {
    for (std::size_t k = 0; k < column_count; ++k) {
        double value = 0.0;
        if (input.read_number(value) != read_status::stored) return row_outcome::stopped;
        if (k >= columns.reached() && !columns.reach(k + 1)) return row_outcome::out_of_memory;
        columns.add(k, value);
    }
    return row_outcome::read;
}

// The date of a record of a batch, where integers are held as doubles.
row_date date_of(std::span<const double> fields) {
    const auto field = [&](std::size_t k) { return static_cast<std::int32_t>(fields[k]); };
    return {field(0), field(1), field(2), field(3)};
}

// Rows of up to this many columns are read whole when they can be, into a scratch batch.
constexpr std::size_t whole_row_column_limit = 4096;
// A batch holds about this many fields, at least one row.
constexpr std::size_t batch_fields = 1024;
constexpr std::size_t date_field_count = 4;

// The block in progress: the rows read join it, and when they complete it, its record is
// written.
struct block_progress {
    text_output& result;
    text_output& console;
    const run_settings& settings;
    column_accumulators& columns;
    std::int64_t rows = 0;

    std::size_t rows_to_end() const { return static_cast<std::size_t>(settings.interval_count - rows); }

    // `count` rows, at most rows_to_end(), of which the last has `date`.
    void end_rows(std::size_t count, const row_date& date) {
        rows += static_cast<std::int64_t>(count);
        if (rows < settings.interval_count) return;
        write_interval_record(result, date, columns, settings.data_column_count);
        columns.close_block();
        console.write_text(console_messages::progress_dot);
        rows = 0;
    }
};

}  // namespace

averaging_outcome average_intervals(text_input& input, text_output& result, text_output& console,
                                    const run_settings& settings, column_accumulators& columns) {
    const std::size_t column_count =
        settings.data_column_count > 0 ? static_cast<std::size_t>(settings.data_column_count) : 0;
    block_progress block{result, console, settings, columns};
    const bool whole_rows = column_count <= whole_row_column_limit && column_count <= columns.reached();
    const std::size_t batch_rows = whole_rows ? std::max<std::size_t>(1, batch_fields / (date_field_count + column_count)) : 0;
    record_batch batch(date_field_count, column_count, batch_rows);
    for (;;) {
        if (const std::size_t rows = whole_rows ? input.read_short_records(batch) : 0; rows > 0) {
            // The rows up to the end of the block in progress at once; only the date of the
            // block's last row is written.
            for (std::size_t row = 0; row < rows;) {
                const std::size_t taken = std::min(rows - row, block.rows_to_end());
                columns.add_rows(batch.numbers_from(row, taken), column_count, batch.field_count());
                row += taken;
                block.end_rows(taken, date_of(batch.integers_of(row - 1)));
            }
            continue;
        }
        row_date date;
        if (!read_date(input, date)) break;
        const row_outcome row = read_row_values(input, columns, column_count);
        if (row == row_outcome::out_of_memory) return averaging_outcome::out_of_memory;
        if (row == row_outcome::stopped) break;
        input.discard_line();
        block.end_rows(1, date);
    }
    write_closing_record(result, columns, settings.data_column_count);
    return averaging_outcome::completed;
}

}  // namespace stepavg
