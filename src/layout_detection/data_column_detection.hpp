#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stepavg {

// Removes the leading field (whatever stands before the first blank or tab) and the blanks
// and tabs behind it. A text without blank or tab stays unchanged; a text that begins with
// one loses only that leading run.
std::string_view drop_first_field(std::string_view text);

struct data_column_layout {
    std::int32_t count = 0;
    // What the columns line shows after the count: the row behind the field that ended the count.
    std::string text_left;
};

// Counts the values of the first data row behind its four date fields, up to the first field
// that does not begin with a number.
data_column_layout detect_data_columns(std::string_view first_data_row);

}  // namespace stepavg
