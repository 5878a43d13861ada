#pragma once

#include <cstddef>

namespace stepavg {

// The line buffer of the original design, which a line read fills but for a terminating zero.
inline constexpr std::size_t line_buffer_size = 2000;

// One line read delivers at most this many characters, its line end included; a longer
// line arrives in pieces of this length. Header copying and the rest-of-row discard share it.
inline constexpr std::size_t max_line_read = line_buffer_size - 1;

// A data row begins with its date: year, month, day and hour.
inline constexpr std::size_t date_field_count = 4;

// A value takes part in a mean only when it is strictly greater than this.
inline constexpr double missing_value_threshold = -998.0;

// Written in an interval record for a column without a valid value in its block.
inline constexpr char no_data_marker[] = "-9999";

// Marks the end of the input in text mode, as if the file ended there.
inline constexpr char end_of_file_byte = '\x1a';

}  // namespace stepavg
