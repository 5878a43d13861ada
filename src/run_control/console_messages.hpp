#pragma once

#include <string_view>

namespace stepavg::console_messages {

// Every text the program prints. Where a name or a count belongs, the text stops and the
// caller writes it between the pieces. The console texts go to standard output, or to
// standard error when the result goes to standard output; what --strict reports, and the
// system's reason for an error, go to standard error.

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

// "no data row within the first <count> MiB of <in-file>: a pipe, standard input or a compressed
// in-file keeps no more to read its header rows again\n": the text before the first data row of
// an input that cannot seek is held in memory, up to a bound.
inline constexpr std::string_view no_data_row_within = "no data row within the first ";
inline constexpr std::string_view no_data_row_within_end = " MiB of ";
inline constexpr std::string_view no_data_row_within_tail =
    ": a pipe, standard input or a compressed in-file keeps no more to read its header rows again\n";

// "<count> headrows..\n\n", printed only for a count of 0.
inline constexpr std::string_view no_header_rows = "0 headrows..\n\n";
// "<count> columns <text left by the column detection>\n"
inline constexpr std::string_view columns = " columns ";
// "not enough memory for <count> data columns\n"
inline constexpr std::string_view not_enough_memory = "not enough memory for ";
inline constexpr std::string_view data_columns = " data columns";
// "not enough memory for reading the rows of <in-file>\n": the buffers of the reads (chunks,
// their tasks and records) could not be had.
inline constexpr std::string_view not_enough_memory_for_rows = "not enough memory for reading the rows of ";
// "not enough memory for inflating <in-file>\n": the pieces of a compressed in-file, or the
// state of its inflater, could not be had.
inline constexpr std::string_view not_enough_memory_for_inflating = "not enough memory for inflating ";
// "not enough memory for reading <in-file>\n": the buffers of the header rows, the first data
// row or the result could not be had.
inline constexpr std::string_view not_enough_memory_for_reading = "not enough memory for reading ";
// "not enough memory\n": before any file is named.
// "not enough memory for the block ending 2001 12 31 24: its values for a median or a
// percentile are more than 256 MiB (columns 2, 5-7)"
inline constexpr std::string_view not_enough_memory_for_block_values = "not enough memory for the block ending ";
inline constexpr std::string_view block_values_bound = ": its values for a median or a percentile are more than ";
inline constexpr std::string_view block_values_columns = " MiB (columns ";
inline constexpr std::string_view not_enough_memory_at_all = "not enough memory\n";

inline constexpr std::string_view progress_dot = ".";
inline constexpr std::string_view ready = "\nready..\n";
// "\nerror reading <in-file>\n" and "\nerror writing <out-file>\n", in place of the ready line.
inline constexpr std::string_view error_reading = "\nerror reading ";
inline constexpr std::string_view error_writing = "\nerror writing ";

// "stepavg was built without <format> support\n": an in-file compressed in a format whose
// library this build lacks; nothing is written.
inline constexpr std::string_view built_without = "stepavg was built without ";
inline constexpr std::string_view built_without_end = " support\n";
// "<reason>, at compressed byte <offset>": why a compressed in-file could not be read, in
// every run, behind "stepavg: <in-file>: "; the offset is the start of the member in which
// the damage was found.
inline constexpr std::string_view at_compressed_byte = ", at compressed byte ";

// "unknown option <argument>\n", then the usage text and the pointer to the help.
inline constexpr std::string_view unknown_option = "unknown option ";

// "--threads needs a count from 1 to <largest>, not <value>\n", then the usage text and the
// pointer to the help.
inline constexpr std::string_view bad_thread_count = "--threads needs a count from 1 to ";
inline constexpr std::string_view bad_thread_count_end = ", not ";

// "bad value for <option>: "<value>" (<reason>)\n", then the usage text and the pointer to the
// help.
inline constexpr std::string_view bad_option_value = "bad value for ";

// "column <n> named by --stat or --min-valid is beyond the <count> data columns of the
// table\n": nothing is averaged.
inline constexpr std::string_view column_beyond_the_table = "column ";
inline constexpr std::string_view column_beyond_the_table_end = " named by --stat or --min-valid is beyond the ";
inline constexpr std::string_view column_beyond_the_table_tail = " data columns of the table\n";

// Behind the usage text where an option was mistyped: the usage text of earlier versions,
// kept as it was, names no option.
inline constexpr std::string_view try_help = "Try 'stepavg --help' for the options.\n";

inline constexpr std::string_view help =
    "usage: stepavg [options] <in-file> <out-file> <number of intervals> [<n1 headrows>] [<n2 data columns>]\n"
    "\n"
    "Averages the data rows of a time-series table (year, month, day, hour, then one value per\n"
    "column) in blocks of <number of intervals> rows: one row per complete block, dated with\n"
    "its last row, then a closing row dated 0 0 0 0 with the means over all written blocks.\n"
    "Values of -998 or less are missing.\n"
    "\n"
    "arguments:\n"
    "  in-file              the table to read; - reads standard input\n"
    "  out-file             the result table, created or emptied; - writes it to standard\n"
    "                       output, and the console texts go to standard error\n"
    "  number of intervals  rows per block, at least 2; or day, month, year (any letter case,\n"
    "                       or days, months, years): a block is then the consecutive rows of\n"
    "                       one day, month or year, and every block is written, also one\n"
    "                       that the table covers in part\n"
    "  n1 headrows          header rows to copy; left out or negative: found from the input\n"
    "  n2 data columns      data columns, used only as the fifth and last argument;\n"
    "                       otherwise counted on the first data row\n"
    "\n"
    "options:\n"
    "  -h, --help           print this help and end\n"
    "  -V, --version        print the version and end\n"
    "      --strict         report on standard error what the averaging passes over in\n"
    "                       silence (a text that ends it early, rows not used, short or long\n"
    "                       rows, a change of the time step, ...) and end with 4 when\n"
    "                       anything was found; the result is written all the same.\n"
    "                       Without it, a run with a calendar word, --stat, --min-valid or\n"
    "                       --format csv|tsv prints the same as warnings, its exit status kept\n"
    "      --quiet          print nothing but error messages\n"
    "      --stat STAT[,STAT...][=COLUMNS]\n"
    "                       what the records show of every column, or of those named\n"
    "                       (sum=2,5-7; numbered from 1 after the date), of the valid values:\n"
    "                       mean (the default), sum, min, max, count; std (the sample\n"
    "                       standard deviation, divisor n - 1, missing below 2 values);\n"
    "                       median; pN, the percentile N from 0 to 100 (p90, p2.5; linear\n"
    "                       between the closest ranks: p50 is the median; both missing in the\n"
    "                       closing record); first, last. Several (mean,min,max) give a field\n"
    "                       each, with --format csv or tsv alone: the model reads the columns\n"
    "                       by their place. A later one replaces the list of the columns it\n"
    "                       names. With a calendar word, a --stat other than mean, a\n"
    "                       --min-valid above 1 or --format csv|tsv, a sum and a mean are\n"
    "                       the exact sum of the values rounded once; the run without them\n"
    "                       keeps the model's sums in row order\n"
    "      --min-valid N|P%[=COLUMNS]\n"
    "                       the fewest valid values a column's block needs, else -9999 (for\n"
    "                       every statistic but count): N, or P percent of the rows its\n"
    "                       period holds at the table's time step (75%: 18 of a day's 24\n"
    "                       hourly rows); default 1\n"
    "      --year-start M   years begin on the first day of month M, 1 to 12 (10: water years)\n"
    "      --format FORM    legacy (the default: the model's own), or csv or tsv: a table for\n"
    "                       other tools, one header line of names, a row per block in the\n"
    "                       shortest text of each double, LF line ends, missing values empty;\n"
    "                       blocks by the calendar begin with a column period: 2001-01-02,\n"
    "                       2001-01, 2001 (a water year: the year in which it ends)\n"
    "      --missing TEXT   with csv or tsv: write TEXT for a missing value (NA)\n"
    "      --closing        with csv or tsv: end with the closing record, dated 0,0,0,0\n"
    "      --decompress WAY auto (the default): an in-file, pipe or standard input that\n"
    "                       begins with the magic number of gzip, zstd, xz or bzip2 is\n"
    "                       inflated, whatever its name, its members one after another;\n"
    "                       none: the bytes are read as they are\n"
    "      --threads N      read the table on N threads (the default: the processors\n"
    "                       this process may run on, one fewer beyond 8, at most 16); the\n"
    "                       result is the same\n"
    "      --               end of the options: every later argument is positional\n"
    "\n"
    "exit status:\n"
    "  0  success; also a number of intervals below 2, unless --strict is given\n"
    "  1  too few arguments, an unknown option or a bad option value (several statistics\n"
    "     of a column without --format csv or tsv too), no data row in the input, a column\n"
    "     named by --stat or --min-valid beyond the table's\n"
    "  2  a file that cannot be opened, read or written; a compressed in-file that is\n"
    "     damaged or cut off, or in a format that this build cannot read\n"
    "  3  not enough memory for the data columns, or a block's values beyond 256 MiB for\n"
    "     the median or a percentile\n"
    "  4  --strict found something to report\n"
    "\n"
    "The rules of the table and of the result: man stepavg\n";

// "stepavg <version>\n"
inline constexpr std::string_view version_prefix = "stepavg ";

// The prefix of every line on standard error: what --strict reports (its wording is in
// findings_report.cpp) and the system's reason for an error, "stepavg: <name>: <reason>\n".
inline constexpr std::string_view report_prefix = "stepavg: ";
// The prefix of the same findings where they are warnings: in a run that asks for anything
// beyond the model's own averaging (a calendar word, --stat, --min-valid, --format csv or tsv)
// without --strict, which ends as it would without them.
inline constexpr std::string_view warning_prefix = "stepavg: warning: ";

}  // namespace stepavg::console_messages
