#include "writing/record_text.hpp"

#include <charconv>
#include <cstring>

namespace stepavg::record_text {

namespace {

// Months, days and hours have one or two digits: written without the general conversion.
char* write_date_field(char* out, std::int32_t value) {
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

}  // namespace

char* write_date_fields(char* out, const row_date& date) {
    out = write_date_field(out, date.year);
    *out++ = '\t';
    out = write_date_field(out, date.month);
    *out++ = '\t';
    out = write_date_field(out, date.day);
    *out++ = '\t';
    return write_date_field(out, date.hour);
}

char* write_text_field(char* out, std::string_view text) {
    *out++ = '\t';
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* write_value_field(char* out, double value) {
    *out++ = '\t';
    return out + format_lg(value, out);
}

char* write_record_end(char* out) {
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

char* write_table_date_fields(char* out, const row_date& date, char separator) {
    out = write_date_field(out, date.year);
    *out++ = separator;
    out = write_date_field(out, date.month);
    *out++ = separator;
    out = write_date_field(out, date.day);
    *out++ = separator;
    return write_date_field(out, date.hour);
}

char* write_table_value_field(char* out, double value, char separator) {
    *out++ = separator;
    return std::to_chars(out, out + table_value_capacity - 1, value).ptr;
}

}  // namespace stepavg::record_text
