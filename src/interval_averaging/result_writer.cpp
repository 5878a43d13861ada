/*
 * Turns accumulator state into the text of the result: the header rows copied from the input, one
 * record per complete block, and the closing record. Both kinds of record go through one template,
 * which differs only in the date, the text for an empty column and the function that picks block
 * or total values. Text is built in place: each step reserves the most it can need, writes through
 * a moving pointer, and commits the end it reached.
 */
#include "interval_averaging/result_writer.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "common/lg_format.hpp"
#include "common/table_constants.hpp"

namespace stepavg {

namespace {

// The longest 32-bit integer, -2147483648, takes 11 characters, which leaves one for a tab.
constexpr std::size_t integer_text_capacity = 12;
constexpr std::size_t record_end_length = 2;

void write_header_title(text_output& result, const result_title& title) {
    char count_text[integer_text_capacity];
    const char* const count_end = std::to_chars(count_text, count_text + sizeof count_text, title.interval_count).ptr;
    result.write_text("mean values (");
    result.write_text(std::string_view(count_text, static_cast<std::size_t>(count_end - count_text)));
    result.write_text(" intervals) from ");
    result.write_text(title.in_file_name);
    result.write_text(" : ");
}

// Months, days and hours have one or two digits: written without the general conversion.
char* write_date_field(char* out, std::int32_t value) {
    // A negative value fails both range tests and goes to the general conversion, as does a year
    // such as 2024.
    if (value >= 0 && value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value >= 10 && value < 100) {
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return out + 2;
    }
    return std::to_chars(out, out + integer_text_capacity, value).ptr;
}

// Tabs stand only between the four fields; every column field brings its own leading tab, so none
// is left over at the end of a record.
char* write_date_fields(char* out, const row_date& date) {
    out = write_date_field(out, date.year);
    *out++ = '\t';
    out = write_date_field(out, date.month);
    *out++ = '\t';
    out = write_date_field(out, date.day);
    *out++ = '\t';
    return write_date_field(out, date.hour);
}

// The copy is unchecked: the text and its tab must fit in the field_capacity bytes that
// write_record reserves.
char* write_text_field(char* out, std::string_view text) {
    *out++ = '\t';
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* write_mean_field(char* out, double mean) {
    *out++ = '\t';
    return out + format_lg(mean, out);
}

char* write_record_end(char* out) {
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

constexpr std::size_t field_capacity = 1 + lg_text_capacity;
constexpr std::size_t date_capacity = date_field_count * integer_text_capacity;

// The means are divided out for this many columns before their texts are written: the
// divisions overlap, and the long chain of steps of each text no longer starts with one.
constexpr std::size_t mean_run = 64;

// Writes one record: the date, a field per column with the mean of what `values_of` gives for
// it, or `empty_text` for a column without a valid value, the line end. Columns that no value
// reached are empty.
template <typename Values>
void write_record(text_output& result, const row_date& date, const column_accumulators& columns,
                  std::int32_t column_count, std::string_view empty_text, Values values_of) {
    char* out = result.reserve(date_capacity);
    result.commit(write_date_fields(out, date));
    const std::size_t count = column_count > 0 ? static_cast<std::size_t>(column_count) : 0;
    // Accumulators exist only up to reached(), so an index at or beyond it must not be looked up;
    // such columns take a zero count instead.
    const std::size_t reached = std::min(count, columns.reached());
    std::array<double, mean_run> means;
    std::array<bool, mean_run> have_mean;
    // With 130 columns the runs are 64, 64 and 2. Without columns the record is just the date and
    // the line end.
    for (std::size_t first = 0; first < count; first += mean_run) {
        const std::size_t run = std::min(mean_run, count - first);
        for (std::size_t i = 0; i < run; ++i) {
            const std::size_t k = first + i;
            const sum_and_count values = k < reached ? values_of(columns, k) : sum_and_count{};
            // The count is tested before dividing; the 0.0 stored for an empty column is never
            // written.
            have_mean[i] = values.count > 0;
            means[i] = have_mean[i] ? values.sum / static_cast<double>(values.count) : 0.0;
        }
        for (std::size_t i = 0; i < run; ++i) {
            out = result.reserve(field_capacity);
            out = have_mean[i] ? write_mean_field(out, means[i]) : write_text_field(out, empty_text);
            result.commit(out);
        }
    }
    out = result.reserve(record_end_length);
    result.commit(write_record_end(out));
}

}  // namespace

void copy_header_rows(text_input& input, text_output& result, std::int32_t header_row_count, const result_title& title) {
    std::string line;
    for (std::int32_t row = 1; row <= header_row_count; ++row) {
        // Input that ends early ends the copying, and without a first row the title is not written
        // either.
        if (!input.read_line(line)) break;
        if (row == 1) write_header_title(result, title);
        result.write_text(line);
    }
}

// Has to run before the block is closed or handed over, since closing resets the block sums and
// counts that it reads.
void write_interval_record(text_output& result, const row_date& date, const column_accumulators& columns,
                           std::int32_t column_count) {
    write_record(result, date, columns, column_count, no_data_marker,
                 [](const column_accumulators& all, std::size_t k) { return all.block(k); });
}

// Rows of an unfinished block are not in the totals, because only closing a block adds to them.
void write_closing_record(text_output& result, const column_accumulators& columns, std::int32_t column_count) {
    write_record(result, row_date{}, columns, column_count, "0",
                 [](const column_accumulators& all, std::size_t k) { return all.total(k); });
}

}  // namespace stepavg
