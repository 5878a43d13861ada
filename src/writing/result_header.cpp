/*
 * Builds the head of a result in either of two forms: the input's header rows copied behind a
 * title, or one line of column names for a table. Both forms describe the columns by shown_values,
 * whose runs must be filled through add_columns beforehand. For a table, skip_header_rows returns
 * the last header row, from which write_table_header can take the names. Either reader consumes
 * the input from where it stands, so it has to run before the data rows are read.
 */
#include "writing/result_header.hpp"

#include <algorithm>
#include <utility>

#include "common/table_constants.hpp"
#include "reading/character_classes.hpp"

namespace stepavg {

namespace {

std::string blocks_text(const shown_values& shown) {
    if (shown.calendar_period.empty()) return std::to_string(shown.rows_per_block).append(" intervals");
    std::string text = std::string(shown.calendar_period).append("s");
    // The start month shows for years alone, and only where it is not 1: year_start 10 gives
    // "years from month 10".
    if (shown.calendar_period == "year" && shown.year_start != 1)
        text.append(" from month ").append(std::to_string(shown.year_start));
    return text;
}

// "1, 3, 5-7": the columns (numbered from 1) that show `name`.
std::string columns_of(const shown_values& shown, std::string_view name) {
    std::string text;
    std::size_t first = 1;
    for (const shown_values::column_run& run : shown.column_runs) {
        if (std::find(run.statistics.begin(), run.statistics.end(), name) != run.statistics.end()) {
            if (!text.empty()) text.append(", ");
            text.append(std::to_string(first));
            if (run.columns > 1) text.append("-").append(std::to_string(first + run.columns - 1));
        }
        // Runs without `name` are counted too, so that the numbers stay those of the whole table:
        // runs of 1 mean, 1 sum and 3 mean columns give "1, 3-5" for mean.
        first += run.columns;
    }
    return text;
}

// The fields of a line, separated by white space.
std::vector<std::string_view> fields_of(std::string_view line) {
    // The views point into the text behind `line`, which must outlive them.
    std::vector<std::string_view> fields;
    for (std::size_t k = 0; k < line.size();) {
        while (k < line.size() && is_white_space(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !is_white_space(line[k])) ++k;
        if (k > start) fields.push_back(line.substr(start, k - start));
    }
    return fields;
}

}  // namespace

void shown_values::add_columns(std::size_t columns, std::vector<std::string> statistics) {
    // An empty run is not stored: result_title takes an empty column_runs to mean that there are
    // no columns.
    if (columns == 0) return;
    // Only the same names in the same order merge. Without merging, a table that shows one
    // statistic throughout would miss the short title, which needs a single run.
    if (!column_runs.empty() && column_runs.back().statistics == statistics) column_runs.back().columns += columns;
    else column_runs.push_back({columns, std::move(statistics)});
}

std::size_t shown_values::column_count() const {
    std::size_t count = 0;
    for (const column_run& run : column_runs) count += run.columns;
    return count;
}

std::size_t shown_values::field_count() const {
    std::size_t count = 0;
    for (const column_run& run : column_runs) count += run.columns * run.statistics.size();
    return count;
}

std::string result_title(const shown_values& shown) {
    const std::string blocks = blocks_text(shown);
    if (shown.column_runs.empty())
        return std::string(shown.plain_statistic).append(" values (").append(blocks).append(")");
    if (shown.column_runs.size() == 1 && shown.column_runs.front().statistics.size() == 1)
        return std::string(shown.column_runs.front().statistics.front()).append(" values (").append(blocks).append(")");
    std::string text = std::string("values (").append(blocks);
    for (const std::string& name : shown.statistic_order) {
        const std::string columns = columns_of(shown, name);
        if (!columns.empty()) text.append("; ").append(name).append(": ").append(columns);
    }
    return text.append(")");
}

void copy_header_rows(text_input& input, text_output& result, std::int32_t header_row_count, std::string_view title,
                      std::string_view in_file_name) {
    std::string line;
    for (std::int32_t row = 1; row <= header_row_count; ++row) {
        // The title waits for a successful read, so an empty input gets none, and neither does a
        // count of 0.
        if (!input.read_line(line)) break;
        if (row == 1) {
            result.write_text(title);
            result.write_text(" from ");
            result.write_text(in_file_name);
            result.write_text(" : ");
        }
        result.write_text(line);
    }
}

std::string skip_header_rows(text_input& input, std::int32_t header_row_count) {
    std::string piece;
    std::string last;
    bool line_ended = true;
    for (std::int32_t row = 1; row <= header_row_count; ++row) {
        if (!input.read_line(piece)) break;
        // Cleared only once a further piece has arrived, so that an early end of the input leaves
        // the last row in place. The pieces "ab", "cd\n", "ef\n" give "abcd\n" after two and
        // "ef\n" after three.
        if (line_ended) last.clear();
        last.append(piece);
        line_ended = !piece.empty() && piece.back() == '\n';
    }
    return last;
}

void write_table_header(text_output& result, const record_style& style, const shown_values& shown,
                        std::string_view last_header_row) {
    const std::vector<std::string_view> fields = fields_of(last_header_row);
    // Names are matched to columns by position, so one field too many or too few makes the whole
    // row unusable.
    const bool named = fields.size() == date_field_count + shown.column_count();
    const char separator = style.separator();
    std::string line = style.period_column ? "period" : "";
    for (const std::string_view date_field : {"year", "month", "day", "hour"}) {
        if (!line.empty()) line.push_back(separator);
        line.append(date_field);
    }
    result.write_text(line);
    std::size_t k = 0;
    for (const shown_values::column_run& run : shown.column_runs) {
        // `k` is not reset between runs, as it indexes the columns of the whole table.
        for (const std::size_t end = k + run.columns; k < end; ++k) {
            const std::string column = named ? std::string(fields[date_field_count + k])
                                             : std::string("column_").append(std::to_string(k + 1));
            for (const std::string& statistic : run.statistics) {
                std::string name = column;
                // The suffix is added before table_field sees the name, so that any quoting
                // encloses both.
                if (statistic != shown.plain_statistic) name.append("_").append(statistic);
                line.assign(1, separator);
                line.append(table_field(name, style.format));
                result.write_converted(line);
            }
        }
    }
    // write_text would turn this into CR LF; write_converted leaves the bare LF.
    result.write_converted("\n");
}

}  // namespace stepavg
