#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/row_date.hpp"
#include "writing/lg_format.hpp"
#include "writing/record_style.hpp"
#include "writing/shortest_text.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// The value of one field of a record, or none: then the record shows its empty text.
struct field_value {
    bool present = false;
    double value = 0.0;
};

// The calendar period that a table's row stands for, as its field `period` names it: a day
// (2001-01-02), a month (2001-01) or a year (2001, a water year by the year in which it ends);
// none for the closing row, whose field is empty.
struct record_period {
    enum class unit : std::uint8_t { none, day, month, year };
    unit named = unit::none;
    std::int64_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
};

namespace record_text {

inline constexpr std::size_t integer_text_capacity = 12;
inline constexpr std::size_t date_capacity = date_field_count * integer_text_capacity;
inline constexpr std::size_t field_capacity = 1 + lg_text_capacity;
inline constexpr std::size_t record_end_length = 2;
// The values are had for this many columns before their texts are written: the divisions of
// means overlap, and the long chain of steps of each text no longer starts with one.
inline constexpr std::size_t value_run = 64;

// Months, days and hours have one or two digits: written without the general conversion.
inline char* write_date_field(char* out, std::int32_t value) {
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

// The four date fields, `separator` between them; returns the end of what it wrote.
inline char* write_table_date_fields(char* out, const row_date& date, char separator) {
    out = write_date_field(out, date.year);
    *out++ = separator;
    out = write_date_field(out, date.month);
    *out++ = separator;
    out = write_date_field(out, date.day);
    *out++ = separator;
    return write_date_field(out, date.hour);
}

// The four date fields, tab-separated; returns the end of what it wrote.
inline char* write_date_fields(char* out, const row_date& date) { return write_table_date_fields(out, date, '\t'); }
// A tab and the value in %lg. Inline, as the fields of a record are many.
inline char* write_value_field(char* out, double value) {
    *out++ = '\t';
    return out + format_lg(value, out);
}
// A tab and `text`.
inline char* write_text_field(char* out, std::string_view text) {
    *out++ = '\t';
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}
// CR LF.
inline char* write_record_end(char* out) {
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

// The same for a table for other tools: a value field in the shortest text that reads back as
// the same double.
inline constexpr std::size_t table_value_capacity = 1 + shortest_text_capacity;
char* write_table_value_field(char* out, double value, char separator);

// The text of `period` (nothing for none): the year of at least four digits, the month and
// the day of at least two, joined by '-', as ISO 8601 writes dates; returns the end of what it
// wrote, at most period_capacity bytes.
inline constexpr std::size_t period_capacity = 3 * integer_text_capacity + 2;
char* write_period(char* out, const record_period& period);

}  // namespace record_text

// Writes one record: the date, a tab-separated field per column with what `value_of(k)` gives
// for column k (a field_value), or `empty_text` where it gives none, then the line end.
template <typename Value_of>
void write_record(text_output& result, const row_date& date, std::size_t column_count, std::string_view empty_text,
                  Value_of value_of) {
    using namespace record_text;
    char* out = result.reserve(date_capacity);
    result.commit(write_date_fields(out, date));
    std::array<field_value, value_run> values;
    for (std::size_t first = 0; first < column_count; first += value_run) {
        const std::size_t run = std::min(value_run, column_count - first);
        for (std::size_t i = 0; i < run; ++i) values[i] = value_of(first + i);
        for (std::size_t i = 0; i < run; ++i) {
            out = result.reserve(field_capacity);
            out = values[i].present ? write_value_field(out, values[i].value) : write_text_field(out, empty_text);
            result.commit(out);
        }
    }
    out = result.reserve(record_end_length);
    result.commit(write_record_end(out));
}

// The same record in the form of `style`: the legacy one as above, or a row of a table, whose
// empty fields hold `empty_text` too, ended by LF, and which begins with `period` where the
// style has that column.
template <typename Value_of>
void write_record(text_output& result, const record_style& style, const record_period& period, const row_date& date,
                  std::size_t column_count, std::string_view empty_text, Value_of value_of) {
    using namespace record_text;
    if (!style.is_table()) {
        write_record(result, date, column_count, empty_text, value_of);
        return;
    }
    const char separator = style.separator();
    char* out = nullptr;
    if (style.period_column) {
        out = write_period(result.reserve(period_capacity + 1), period);
        *out++ = separator;
        result.commit(out);
    }
    out = result.reserve(date_capacity);
    result.commit(write_table_date_fields(out, date, separator));
    for (std::size_t k = 0; k < column_count; ++k) {
        const field_value value = value_of(k);
        if (value.present) {
            out = result.reserve(table_value_capacity);
            result.commit(write_table_value_field(out, value.value, separator));
            continue;
        }
        out = result.reserve(1 + empty_text.size());
        *out++ = separator;
        result.commit(std::copy(empty_text.begin(), empty_text.end(), out));
    }
    out = result.reserve(1);
    *out++ = '\n';
    result.commit(out);
}

}  // namespace stepavg
