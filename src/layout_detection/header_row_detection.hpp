#pragma once

#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "common/text_input.hpp"

namespace stepavg {

// True when a number read from the start of the text succeeds: after white space, an
// optional sign and a digit before or right after the point. What follows does not matter.
bool starts_with_number(std::string_view text);

// Reads the input from its start, line by line, up to its first data row: the first line
// that starts with a number. Leaves that row in `first_data_row` and, when the count is to be
// detected (negative), sets the header-row count to the number of lines before it.
// False when the input ends before any data row.
bool detect_header_rows(text_input& input, run_settings& settings, std::string& first_data_row);

}  // namespace stepavg
