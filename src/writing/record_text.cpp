/*
 * Formats a table's numbers directly into the caller's buffer.
 */
#include "writing/record_text.hpp"

#include <charconv>
#include <cstring>

namespace stepavg::record_text {

char* write_table_value_field(char* out, double value, char separator) {
    *out++ = separator;
    // The separator took one byte; no terminating zero follows.
    return std::to_chars(out, out + table_value_capacity - 1, value).ptr;
}

}  // namespace stepavg::record_text
