#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/findings.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

// True when a number read from the start of the text succeeds: after white space, an
// optional sign and a digit before or right after the point. What follows does not matter.
bool starts_with_number(std::string_view text);

struct header_rows {
    bool data_row_found = false;
    // The count given (0 or more), or else the number of lines before the first data row.
    std::int32_t count = 0;
    // The input line on which the first data row starts, where the input counts lines.
    std::int64_t first_data_line = 0;
};

// Reads the input from its start, line by line, up to its first data row: the first line
// that starts with a number. Leaves that row in `first_data_row`. A negative `given_count`
// asks for the count to be detected. With `noticed`, a byte-order mark at the start of the
// input is noted: read as text, it makes a first row of data a header row; and so is a given
// count that differs from the lines before the first data row.
[[nodiscard]] header_rows detect_header_rows(text_input& input, std::int32_t given_count, std::string& first_data_row,
                                             findings* noticed = nullptr);

}  // namespace stepavg
