#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/findings.hpp"

namespace stepavg {

// Removes the leading field (whatever stands before the first blank or tab) and the blanks
// and tabs behind it. A text without blank or tab stays unchanged; a text that begins with
// one loses only that leading run.
std::string_view drop_first_field(std::string_view text);

struct data_column_layout {
    std::int32_t count = 0;
    // What the columns line shows after the count: the row behind the field that ended the count.
    std::string text_left;
    // The field that ended the count, when one did; empty when the count ran to the row's end.
    std::string stopping_field;
};

// Counts the values of the first data row behind its four date fields, up to the first field
// that does not begin with a number.
data_column_layout detect_data_columns(std::string_view first_data_row);

// With a detected count, notes what may make it too small: a first data row longer than one
// line read, of which only the first piece was counted, or a field that is not a number.
void note_column_count_doubts(const data_column_layout& layout, std::string_view first_data_row,
                              std::int64_t first_data_line, findings& noticed);

}  // namespace stepavg
