// Averaging of the data rows in blocks: which rows form a block, which values
// count, where the averaging ends, and the records it writes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

using namespace std::string_literals;

// Two columns; the first block has no valid value in its second column, the
// second block has -998 (not valid) in its first; the fifth row is left over.
const std::string worked_example_rows = "2001 1 1 1 2.0 -9999\n"
                                        "2001 1 1 2 4.0 -9999\n"
                                        "2001 1 1 3 1.0 5.0\n"
                                        "2001 1 1 4 -998 7.0\n"
                                        "2001 1 1 5 3.0 1.0\n";
// With blocks of two rows, column 1 gives (2 + 4) / 2 = 3 and then 1, since -998 does not count;
// column 2 gives -9999 for want of a valid value and then (5 + 7) / 2 = 6. The closing record,
// dated 0 0 0 0, averages the valid values themselves: (2 + 4 + 1) / 3 = 2.33333 and 6. Both
// closing means would differ if the fifth row took part.
const std::string worked_example_records = "2001\t1\t1\t2\t3\t-9999\r\n"
                                           "2001\t1\t1\t4\t1\t6\r\n"
                                           "0\t0\t0\t0\t2.33333\t6\r\n";

class WorkedExample : public ::testing::TestWithParam<input_counts_case> {};

// Compares standard output, the exit code and the bytes of the out-file, so a wrong line end or a
// missing dot fails just as a wrong mean does.
TEST_P(WorkedExample, GivesTwoRecordsAndTheOverallMeans) {
    const input_counts_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    const run_result run = run_with_counts(dir, c.counts);
    EXPECT_EQ(run.out, c.expected_stdout);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"), c.expected_result);
}

// The counts are the rows per block, the header rows and the columns; where only the first is
// given, the program finds the other two in the table. Both ways must give the same records, with
// and without a header row. The line with 0 headrows belongs to the cases without a header row,
// and the title to those with one, in front of the row's own text. The two dots stand for the two
// blocks; the closing record adds none.
const input_counts_case worked_example_cases[] = {
    {"given_counts",
     worked_example_rows,
     {"2", "0", "2"},
     "averaging data in Hydrova-input or -output files over <n> intervals\r\n"
     "0 headrows..\r\n\r\n"
     "2 columns \r\n"
     "..\r\nready..\r\n",
     worked_example_records},
    {"found_counts",
     worked_example_rows,
     {"2"},
     "averaging data in Hydrova-input or -output files over <n> intervals\r\n"
     "0 headrows..\r\n\r\n"
     "2 columns \r\n"
     "..\r\nready..\r\n",
     worked_example_records},
    {"found_counts_behind_a_header_row",
     "Station data\n" + worked_example_rows,
     {"2"},
     "averaging data in Hydrova-input or -output files over <n> intervals\r\n"
     "2 columns \r\n"
     "..\r\nready..\r\n",
     "mean values (2 intervals) from in.txt : Station data\r\n" + worked_example_records},
    {"given_counts_behind_a_header_row",
     "Station data\n" + worked_example_rows,
     {"2", "1", "2"},
     "averaging data in Hydrova-input or -output files over <n> intervals\r\n"
     "2 columns \r\n"
     "..\r\nready..\r\n",
     "mean values (2 intervals) from in.txt : Station data\r\n" + worked_example_records},
};
INSTANTIATE_TEST_SUITE_P(Averaging, WorkedExample, ::testing::ValuesIn(worked_example_cases),
                         case_name<input_counts_case>);

// One run with all three counts on the command line, so that a case tests the reading and
// averaging of rows and not the search for the table's layout.
struct averaging_case {
    std::string name;
    // GoogleTest finds this function by argument-dependent lookup and shows a failed case by its
    // name instead of by its raw bytes.
    friend void PrintTo(const averaging_case& c, std::ostream* os) { *os << c.name; }
    // Rows per block; at the end of the data, rows that do not fill a block give no record.
    int intervals;
    int columns;
    std::string input;  // data rows only: the runs give 0 header rows
    std::string expected_result;
    // One for each complete block, so 0 where the rows do not fill even one; the closing record is
    // written all the same.
    int dots;
};

class GivenLayout : public ::testing::TestWithParam<averaging_case> {};

TEST_P(GivenLayout, AveragesCompleteBlocks) {
    const averaging_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    // The arguments are the in-file, the out-file, the rows per block, the header rows and the
    // columns. The 0 makes the first line of the input a data row, whatever it holds.
    const run_result run =
        checked_run(dir, {"in.txt", "out.txt", std::to_string(c.intervals), "0", std::to_string(c.columns)});
    EXPECT_EQ(run.out, normal_stdout(columns_line(c.columns), c.dots, true));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"), c.expected_result);
}

// Six rows of one column whose third row holds `field` as its value.
std::string third_value(const std::string& field) {
    // With blocks of two rows the field opens the second block. A field that begins no number
    // stops the run with one block complete, and the values 6, 8 and 10 behind it must leave no
    // trace. A field that reads as 0, such as 0x1A, lets the run go on to three blocks: (2 + 4) /
    // 2 = 3, (0 + 6) / 2 = 3 and (8 + 10) / 2 = 9, closed by 30 / 6 = 5.
    return "2001 1 1 1 2\n2001 1 1 2 4\n2001 1 1 3 " + field + "\n2001 1 1 4 6\n2001 1 1 5 8\n2001 1 1 6 10\n";
}
// The closing mean equals the block's mean because an unfinished block adds nothing to it, not
// even the values read before the stop, such as the 6 in failed_read_in_the_last_row_of_a_block.
const std::string first_block_only = "2001\t1\t1\t2\t3\r\n0\t0\t0\t0\t3\r\n";

// Values from -998 down are missing, while -997.5 still counts. Two values of 1.7e308 add up
// beyond the range of a double and show as 1.#INF. In short_row_takes_the_next_year the second
// column gives (2 + 2001) / 2 = 1001.5 and closes with (2 + 2001 + 8 + 10) / 4 = 505.25. With 1999
// blanks behind the first value, the discard read stops just before the next year; with 1998 it
// also takes the year's first digit, so 001 is left and the record is dated with the year 1.
const averaging_case averaging_cases[] = {
    {"rows_left_over_take_part_nowhere", 2, 1,
     "2001 1 1 1 1\n2001 1 1 2 2\n2001 1 1 3 3\n2001 1 1 4 4\n2001 1 1 5 100\n",
     "2001\t1\t1\t2\t1.5\r\n2001\t1\t1\t4\t3.5\r\n0\t0\t0\t0\t2.5\r\n", 2},
    {"multiple_of_the_interval_count", 2, 1, "2001 1 1 1 1\n2001 1 1 2 2\n2001 1 1 3 3\n2001 1 1 4 4\n",
     "2001\t1\t1\t2\t1.5\r\n2001\t1\t1\t4\t3.5\r\n0\t0\t0\t0\t2.5\r\n", 2},
    {"blocks_of_three_with_two_rows_left_over", 3, 1,
     "2001 1 1 1 1\n2001 1 1 2 2\n2001 1 1 3 3\n2001 1 1 4 4\n"
     "2001 1 1 5 5\n2001 1 1 6 6\n2001 1 1 7 70\n2001 1 1 8 80\n",
     "2001\t1\t1\t3\t2\r\n2001\t1\t1\t6\t5\r\n0\t0\t0\t0\t3.5\r\n", 2},
    {"fewer_rows_than_the_interval_count", 3, 2, "2001 1 1 1 1 2\n2001 1 1 2 3 4\n", "0\t0\t0\t0\t0\t0\r\n", 0},
    {"column_without_valid_value", 2, 2,
     "2001 1 1 1 1 -9999\n2001 1 1 2 3 -998\n2001 1 1 3 5 -1e5\n2001 1 1 4 7 -998.5\n",
     "2001\t1\t1\t2\t2\t-9999\r\n2001\t1\t1\t4\t6\t-9999\r\n0\t0\t0\t0\t4\t0\r\n", 2},
    {"minus_998_is_missing_minus_997_5_is_valid", 2, 1,
     "2001 1 1 1 -998\n2001 1 1 2 -997.5\n2001 1 1 3 -998.0\n2001 1 1 4 -1000\n",
     "2001\t1\t1\t2\t-997.5\r\n2001\t1\t1\t4\t-9999\r\n0\t0\t0\t0\t-997.5\r\n", 2},
    // (1 + 2 + 4) / 3, not the mean of the block means 1 and 3.
    {"closing_mean_weighs_every_valid_value", 2, 1, "2001 1 1 1 1\n2001 1 1 2 -9999\n2001 1 1 3 2\n2001 1 1 4 4\n",
     "2001\t1\t1\t2\t1\r\n2001\t1\t1\t4\t3\r\n0\t0\t0\t0\t2.33333\r\n", 2},
    {"value_beyond_double_range", 2, 2, "2001 1 1 1 1e999 5\n2001 1 1 2 1 -1e999\n",
     "2001\t1\t1\t2\t1.#INF\t5\r\n0\t0\t0\t0\t1.#INF\t5\r\n", 1},
    {"sum_beyond_double_range", 2, 1, "2001 1 1 1 1.7e308\n2001 1 1 2 1.7e308\n",
     "2001\t1\t1\t2\t1.#INF\r\n0\t0\t0\t0\t1.#INF\r\n", 1},
    {"nan_ends_the_averaging", 2, 1, third_value("NaN"), first_block_only, 1},
    {"n_a_ends_the_averaging", 2, 1, third_value("n/a"), first_block_only, 1},
    {"lone_minus_ends_the_averaging", 2, 1, third_value("-"), first_block_only, 1},
    {"inf_ends_the_averaging", 2, 1, third_value("inf"), first_block_only, 1},
    {"lone_point_ends_the_averaging", 2, 1, third_value("."), first_block_only, 1},
    {"text_line_ends_the_averaging", 2, 1,
     "2001 1 1 1 2\n2001 1 1 2 4\n2001 1 1 3 6\nend of data\n2001 1 1 4 8\n2001 1 1 5 10\n2001 1 1 6 12\n",
     first_block_only, 1},
    {"failed_read_in_the_last_row_of_a_block", 2, 1,
     "2001 1 1 1 2\n2001 1 1 2 4\n2001 1 1 3 6\n2001 1 1 4 n/a\n2001 1 1 5 8\n2001 1 1 6 10\n", first_block_only, 1},
    {"comma_separator_ends_the_averaging", 2, 2, "2001 1 1 1 2 1\n2001 1 1 2 4 3\n2001 1 1 3 6,5\n2001 1 1 4 8 7\n",
     "2001\t1\t1\t2\t3\t2\r\n0\t0\t0\t0\t3\t2\r\n", 1},
    {"hexadecimal_value_reads_0", 2, 1, third_value("0x1A"),
     "2001\t1\t1\t2\t3\r\n2001\t1\t1\t4\t3\r\n2001\t1\t1\t6\t9\r\n0\t0\t0\t0\t5\r\n", 3},
    // The short row takes the next row's year as its second value, and the
    // rest of that next row is dropped.
    {"short_row_takes_the_next_year", 2, 2,
     "2001 1 1 1 1 2\n2001 1 1 2 3\n2001 1 1 3 5 6\n2001 1 1 4 7 8\n2001 1 1 5 9 10\n",
     "2001\t1\t1\t2\t2\t1001.5\r\n2001\t1\t1\t5\t8\t9\r\n0\t0\t0\t0\t5\t505.25\r\n", 2},
    {"values_beyond_the_column_count_are_dropped", 2, 1, "2001 1 1 1 1 100 200 300\n2001 1 1 2 3 400 500 600\n",
     "2001\t1\t1\t2\t2\r\n0\t0\t0\t0\t2\r\n", 1},
    {"blank_lines_between_rows", 2, 1,
     "\n2001 1 1 1 1\n\n   \n\t\n2001 1 1 2 3\n\r\n\n2001 1 1 3 5\n2001 1 1 4 7\n\n\n",
     "2001\t1\t1\t2\t2\r\n2001\t1\t1\t4\t6\r\n0\t0\t0\t0\t4\r\n", 2},
    {"last_row_with_line_end", 2, 1, "2001 1 1 1 1\n2001 1 1 2 3\n2001 1 1 3 5\n2001 1 1 4 7\n",
     "2001\t1\t1\t2\t2\r\n2001\t1\t1\t4\t6\r\n0\t0\t0\t0\t4\r\n", 2},
    {"last_row_without_line_end", 2, 1, "2001 1 1 1 1\n2001 1 1 2 3\n2001 1 1 3 5\n2001 1 1 4 7",
     "2001\t1\t1\t2\t2\r\n2001\t1\t1\t4\t6\r\n0\t0\t0\t0\t4\r\n", 2},
    {"crlf_line_ends", 2, 1, "2001 1 1 1 1\r\n2001 1 1 2 3\r\n2001 1 1 3 5\r\n2001 1 1 4 7\r\n",
     "2001\t1\t1\t2\t2\r\n2001\t1\t1\t4\t6\r\n0\t0\t0\t0\t4\r\n", 2},
    // A lone CR is no line end: the discard read drops the row behind it.
    {"lone_carriage_return_is_no_line_end", 2, 1, "2001 1 1 1 2\r2001 1 1 2 4\n2001 1 1 3 6\n2001 1 1 4 8\n",
     "2001\t1\t1\t3\t4\r\n0\t0\t0\t0\t4\r\n", 1},
    {"zero_columns_read_no_value", 2, 0, "2001 1 1 1 abc\n2001 1 1 2 xyz\n2001 1 1 3 5\n",
     "2001\t1\t1\t2\r\n0\t0\t0\t0\r\n", 1},
    {"row_spread_over_lines", 2, 2, "2001 1 1 1\n 1 2\n2001\n1\n1\n2\n3\n4\n",
     "2001\t1\t1\t2\t2\t3\r\n0\t0\t0\t0\t2\t3\r\n", 1},
    {"point_in_the_year_ends_the_averaging", 2, 1, "2001 1 1 1 2\n2001 1 1 2 4\n2001.0 1 1 3 6\n2001 1 1 4 8\n",
     first_block_only, 1},
    // The hour reads 1, ".0" becomes the first value, 5 the second; 7 is dropped.
    {"point_in_the_hour_shifts_the_values", 2, 2, "2001 1 1 1.0 5 7\n2001 1 1 2 1 3\n",
     "2001\t1\t1\t2\t0.5\t4\r\n0\t0\t0\t0\t0.5\t4\r\n", 1},
    {"date_fields_written_as_numbers", 2, 1, "+2001 01 +1 01 4\n02001 -01 001 +02 6\n",
     "2001\t-1\t1\t2\t5\r\n0\t0\t0\t0\t5\r\n", 1},
    {"date_field_beyond_32_bits_saturates", 2, 1, "99999999999 1 1 1 4\n-99999999999 1 1 2 6\n",
     "-2147483648\t1\t1\t2\t5\r\n0\t0\t0\t0\t5\r\n", 1},
    {"end_of_file_byte_ends_the_data", 2, 1,
     "2001 1 1 1 2\n2001 1 1 2 4\n\x1A"
     "2001 1 1 3 6\n2001 1 1 4 8\n",
     first_block_only, 1},
    {"nul_byte_stops_a_value_and_is_dropped_with_the_line", 2, 1,
     "2001 1 1 1 2\n2001 1 1 2 4\n2001 1 1 3 6\0 junk\n2001 1 1 4 8\n"s,
     "2001\t1\t1\t2\t3\r\n2001\t1\t1\t4\t7\r\n0\t0\t0\t0\t5\r\n", 2},
    // The discard read takes at most 1999 characters; the rest of the line
    // is read as the next row.
    {"discard_read_leaves_the_2000th_character", 2, 1,
     "2001 1 1 1 5" + std::string(1999, ' ') + "2001 1 1 2 7\n2001 1 1 3 9\n2001 1 1 4 11\n",
     "2001\t1\t1\t2\t6\r\n2001\t1\t1\t4\t10\r\n0\t0\t0\t0\t8\r\n", 2},
    {"discard_read_takes_the_1999th_character", 2, 1,
     "2001 1 1 1 5" + std::string(1998, ' ') + "2001 1 1 2 7\n2001 1 1 3 9\n2001 1 1 4 11\n",
     "1\t1\t1\t2\t6\r\n2001\t1\t1\t4\t10\r\n0\t0\t0\t0\t8\r\n", 2},
};
INSTANTIATE_TEST_SUITE_P(Averaging, GivenLayout, ::testing::ValuesIn(averaging_cases), case_name<averaging_case>);

}  // namespace
}  // namespace stepavg_e2e
