#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reading/text_input.hpp"
#include "writing/record_style.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// What the records of a run show, in the words of the head of the result.
struct shown_values {
    // The blocks: `rows_per_block` rows each, or with `calendar_period` ("day", "month" or
    // "year") the periods of the calendar, years from month `year_start`.
    std::int64_t rows_per_block = 0;
    std::string_view calendar_period;
    int year_start = 1;
    // The data columns in their order, in runs of neighbouring columns that show the same
    // statistics (a table of ten million columns that all show the mean is one run). A column's
    // fields are its statistics, by their names, in their order.
    struct column_run {
        std::size_t columns = 0;
        std::vector<std::string> statistics;
    };
    std::vector<column_run> column_runs;
    // The name of the plain statistic (the mean): a table's column names leave it out, and a
    // table without columns shows it.
    std::string plain_statistic;
    // The names of the statistics that the columns show, each once, in the order in which the
    // title lists them.
    std::vector<std::string> statistic_order;

    // Adds `columns` columns that show `statistics` behind those added before.
    void add_columns(std::size_t columns, std::vector<std::string> statistics);
    std::size_t column_count() const;
    // The fields of a record behind its date: each column's statistics.
    std::size_t field_count() const;
};

// The title of what the records show: "mean values (24 intervals)", "sum values (days)",
// "values (months; mean: 1, 3; sum: 2)" where the columns' statistics differ or a column shows
// several (in the order of statistic_order, each with its columns as ranges). The blocks are "N intervals", "days",
// "months", "years" or "years from month M".
std::string result_title(const shown_values& shown);

// Copies the header rows, in the pieces that line reads deliver, the first headed by
// "<title> from <in_file_name> : ", as "mean values (24 intervals) from in.txt : ". Stops early
// at the end of the input: no row is invented. Leaves the input just behind the last header row.
void copy_header_rows(text_input& input, text_output& result, std::int32_t header_row_count, std::string_view title,
                      std::string_view in_file_name);

// Reads the header rows, in the same pieces, without copying them; the line of the last piece
// read whole, the pieces of a line longer than a piece joined (empty without header rows).
// Leaves the input just behind the last header row.
std::string skip_header_rows(text_input& input, std::int32_t header_row_count);

// The header line of a table for other tools in `style`: period (where the style has that
// column), year, month, day, hour, then a name per data column, each quoted where it must be,
// and LF. The names are the fields of `last_header_row` (the input's last header row, whole)
// when it has exactly four fields more than the table has data columns, as a row that names
// the date fields and the columns has, and column_1, column_2, ... otherwise. A field per
// column and statistic, in the column's order: a statistic that is not the plain one has the
// column's name followed by "_" and the statistic (precipitation_mm_sum, temperature_degC_p90).
void write_table_header(text_output& result, const record_style& style, const shown_values& shown,
                        std::string_view last_header_row);

}  // namespace stepavg
