/*
 * Writes the leading period field and the value fields of table rows into a buffer that the caller
 * has reserved. Each writer returns the end of what it wrote, so that calls can be chained and the
 * result committed.
 */
#include "writing/record_text.hpp"

#include <charconv>
#include <cstring>

#include "writing/shortest_text.hpp"

namespace stepavg::record_text {

char* write_table_value_field(char* out, double value, char separator) {
    *out++ = separator;
    return out + format_shortest(value, out);
}

namespace {

// `value` with zeros before it up to `digits` digits; a negative value as it is.
template <typename Integer>
char* write_padded(char* out, Integer value, int digits) {
    // A negative value skips the zeros, which would otherwise stand before its sign; 7 at two
    // digits gets one zero and becomes 07.
    if (value >= 0) {
        int length = 1;
        for (Integer rest = value; rest >= 10; rest /= 10) ++length;
        for (; length < digits; ++length) *out++ = '0';
    }
    return std::to_chars(out, out + integer_text_capacity, value).ptr;
}

}  // namespace

char* write_period(char* out, const record_period& period) {
    using unit = record_period::unit;
    if (period.named == unit::none) return out;
    out = write_padded(out, period.year, 4);
    if (period.named == unit::year) return out;
    *out++ = '-';
    out = write_padded(out, period.month, 2);
    if (period.named == unit::month) return out;
    *out++ = '-';
    return write_padded(out, period.day, 2);
}

}  // namespace stepavg::record_text
