#include "interval_averaging/interval_averaging.hpp"

#include <array>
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

// Rows of up to this many columns are read whole when they can be, into a scratch row.
constexpr std::size_t whole_row_column_limit = 4096;

}  // namespace

averaging_outcome average_intervals(text_input& input, text_output& result, text_output& console,
                                    const run_settings& settings, column_accumulators& columns) {
    const std::size_t column_count =
        settings.data_column_count > 0 ? static_cast<std::size_t>(settings.data_column_count) : 0;
    std::int64_t rows_in_block = 0;
    row_date date;
    const bool whole_rows = column_count <= whole_row_column_limit && column_count <= columns.reached();
    std::vector<double> row_values(whole_rows ? column_count : 0);
    std::array<std::int32_t, 4> date_fields{};
    for (;;) {
        ++rows_in_block;
        if (whole_rows && input.read_short_record(date_fields, row_values)) {
            date = {date_fields[0], date_fields[1], date_fields[2], date_fields[3]};
            columns.add_row(row_values);
        } else {
            if (!read_date(input, date)) break;
            const row_outcome row = read_row_values(input, columns, column_count);
            if (row == row_outcome::out_of_memory) return averaging_outcome::out_of_memory;
            if (row == row_outcome::stopped) break;
            input.discard_line();
        }
        if (rows_in_block == settings.interval_count) {
            write_interval_record(result, date, columns, settings.data_column_count);
            columns.close_block();
            console.write_text(console_messages::progress_dot);
            rows_in_block = 0;
        }
    }
    write_closing_record(result, columns, settings.data_column_count);
    return averaging_outcome::completed;
}

}  // namespace stepavg
