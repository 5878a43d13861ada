#pragma once

#include <string_view>

namespace stepavg::console_messages {

// Every text the program prints, all on standard output. Where a name or a count belongs,
// the text stops and the caller writes it between the pieces.

inline constexpr std::string_view banner = "averaging data in Hydrova-input or -output files over <n> intervals\n";
inline constexpr std::string_view usage =
    "usage: stepavg <in-file> <out-file> <number of intervals> [<n1 headrows{def=3}>] "
    "[<n2 data columns{def=1}>]\n\n";

// "error opening <name>\n": the in-file or the out-file cannot be opened.
inline constexpr std::string_view error_opening = "error opening ";
// "error opening <out-file>: it is the in-file\n": writing would cut the input to nothing.
inline constexpr std::string_view it_is_the_in_file = ": it is the in-file";

inline constexpr std::string_view interval_count_too_small = "number of intervals must be greater than 1!\n";
inline constexpr std::string_view no_data_row =
    "no valid row found for analyzing columns (the first row which is beginning with a number)\n";

// "<count> headrows..\n\n", printed only for a count of 0.
inline constexpr std::string_view no_header_rows = "0 headrows..\n\n";
// "<count> columns <text left by the column detection>\n"
inline constexpr std::string_view columns = " columns ";
// "not enough memory for <count> data columns\n"
inline constexpr std::string_view not_enough_memory = "not enough memory for ";
inline constexpr std::string_view data_columns = " data columns";

inline constexpr std::string_view progress_dot = ".";
inline constexpr std::string_view ready = "\nready..\n";
// "\nerror reading <in-file>\n" and "\nerror writing <out-file>\n", in place of the ready line.
inline constexpr std::string_view error_reading = "\nerror reading ";
inline constexpr std::string_view error_writing = "\nerror writing ";

}  // namespace stepavg::console_messages
