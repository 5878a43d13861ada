#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "common/row_date.hpp"
#include "writing/lg_format.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// The value of one field of a record, or none: then the record shows its empty text.
struct field_value {
    bool present = false;
    double value = 0.0;
};

namespace record_text {

inline constexpr std::size_t integer_text_capacity = 12;
inline constexpr std::size_t date_capacity = date_field_count * integer_text_capacity;
inline constexpr std::size_t field_capacity = 1 + lg_text_capacity;
inline constexpr std::size_t record_end_length = 2;
// The values are had for this many columns before their texts are written: the divisions of
// means overlap, and the long chain of steps of each text no longer starts with one.
inline constexpr std::size_t value_run = 64;

// The four date fields, tab-separated; returns the end of what it wrote.
char* write_date_fields(char* out, const row_date& date);
// A tab and the value in %lg.
char* write_value_field(char* out, double value);
// A tab and `text`.
char* write_text_field(char* out, std::string_view text);
// CR LF.
char* write_record_end(char* out);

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

}  // namespace stepavg
