#pragma once

#include <cstddef>

namespace stepavg {

// One line read delivers at most this many characters, its line end included; a longer
// line arrives in pieces of this length. Header copying and the rest-of-row discard share it.
inline constexpr std::size_t max_line_read = 1999;

// A value takes part in a mean only when it is strictly greater than this.
inline constexpr double missing_value_threshold = -998.0;

// Written in an interval record for a column without a valid value in its block.
inline constexpr char no_data_marker[] = "-9999";

// Marks the end of the input in text mode, as if the file ended there.
inline constexpr char end_of_file_byte = '\x1a';

}  // namespace stepavg
