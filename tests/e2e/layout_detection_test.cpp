// Layout found from the input: which lines are header rows, how many data
// columns the first data row carries, and what the columns line shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

using namespace std::string_literals;

struct line_case {
    std::string name;
    friend void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }
    std::string line;  // the second line of the input, after "Title"
    bool is_data_row;
    int columns;  // found from the line when it is a data row
};

class SecondLine : public ::testing::TestWithParam<line_case> {};

// The input is "Title" and one more line. When that line begins with a number
// it is the first data row; otherwise the input holds no data row at all.
TEST_P(SecondLine, IsADataRowExactlyWhenItBeginsWithANumber) {
    const line_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", "Title\n" + c.line + "\n");
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2"});
    if (c.is_data_row) {
        EXPECT_EQ(run.out, normal_stdout(columns_line(c.columns), 0));
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(dir.read("out.txt"), title(2, "in.txt") + "Title\r\n" + closing_without_blocks(c.columns));
    } else {
        EXPECT_EQ(run.out, banner + no_data_row);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(dir.read("out.txt"), "");
    }
}

const line_case line_cases[] = {
    // The date read takes 12 and stops at the text, so nothing is averaged.
    {"number_after_leading_blanks", "  12 stations", true, 0},
    {"number_after_leading_tab", "\t12 stations", true, 0},
    {"plus_sign", "+5", true, 1},
    {"minus_sign", "-5", true, 1},
    {"leading_point", ".5", true, 1},
    {"sign_and_point", "+.5", true, 1},
    {"letters_behind_digit", "5abc", true, 1},
    {"hexadecimal_reads_its_0", "0x1A", true, 1},
    {"decimal_comma", "1,5", true, 1},
    {"trailing_point", "5.", true, 1},
    {"exponent", "1e3", true, 1},
    {"vertical_tab_before_number", "\v5", true, 1},
    {"lone_carriage_return_before_number", "\r5", true, 1},
    {"inf", "inf", false, 0},
    {"nan", "nan", false, 0},
    {"upper_case_infinity", "INFINITY 5", false, 0},
    {"lone_minus_then_blank", "- 5", false, 0},
    {"lone_plus", "+", false, 0},
    {"point_then_letter", ".x", false, 0},
    {"letter_then_digit", "x5", false, 0},
    {"exponent_letter_first", "e5", false, 0},
    {"hash_then_digit", "#5", false, 0},
    {"byte_order_mark_then_digit",
     "\xEF\xBB\xBF"
     "5",
     false, 0},
    {"empty_line", "", false, 0},
    {"blanks_only", "   ", false, 0},
    {"tab_only", "\t", false, 0},
};
INSTANTIATE_TEST_SUITE_P(HeaderDetection, SecondLine, ::testing::ValuesIn(line_cases), case_name<line_case>);

TEST(HeaderDetection, CountsEmptyAndBlankLinesAsHeaderRows) {
    temp_dir dir;
    dir.write("in.txt", "Head A\n\n   \n\t\nHead E\n2001 1 1 1 1\n2001 1 1 2 3\n");
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2"});
    EXPECT_EQ(run.out, normal_stdout(columns_line(1), 1));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"),
              title(2, "in.txt") + "Head A\r\n\r\n   \r\n\t\r\nHead E\r\n2001\t1\t1\t2\t2\r\n0\t0\t0\t0\t2\r\n");
}

TEST(HeaderDetection, FirstLineDataRowGives0HeadrowsMessage) {
    temp_dir dir;
    dir.write("in.txt", "2001 1 1 1 1\n2001 1 1 2 3\n");
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2"});
    EXPECT_EQ(run.out, normal_stdout(columns_line(1), 1, true));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"), "2001\t1\t1\t2\t2\r\n0\t0\t0\t0\t2\r\n");
}

// A given count is never compared with the search: the columns still come
// from the first line that begins with a number (the sixth).
TEST(HeaderDetection, GivenCountIsKeptAndColumnsComeFromFirstDataRow) {
    temp_dir dir;
    dir.write("in.txt", "h1\nh2\nh3\nh4\nh5\n2001 1 1 1 1 2 3\n2001 1 1 2 4 5 6\n");
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2", "3"});
    EXPECT_EQ(run.out, normal_stdout(columns_line(3), 0));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"), title(2, "in.txt") + "h1\r\nh2\r\nh3\r\n" + closing_without_blocks(3));
}

struct no_data_case {
    std::string name;
    friend void PrintTo(const no_data_case& c, std::ostream* os) { *os << c.name; }
    std::string input;
    std::vector<std::string> counts;
};

class InputWithoutDataRow : public ::testing::TestWithParam<no_data_case> {};

TEST_P(InputWithoutDataRow, PrintsMessageExits1AndLeavesResultFileEmpty) {
    const no_data_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    dir.write("out.txt", "earlier result\n");
    const run_result run = run_with_counts(dir, c.counts);
    EXPECT_EQ(run.out, banner + no_data_row);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(dir.read("out.txt"), "");
    EXPECT_EQ(dir.read("in.txt"), c.input);
}

const no_data_case no_data_cases[] = {
    {"empty_input", "", {"2"}},
    {"header_lines_ending_with_line_end", "Head A\nHead B\n", {"2"}},
    {"header_lines_without_last_line_end", "Head A\nHead B", {"2"}},
    {"header_lines_with_crlf", "Head A\r\nHead B\r\n", {"2"}},
    {"line_ends_only", "\n\n\n", {"2"}},
    {"long_header_line_only", std::string(5000, 'a') + "\n", {"2"}},
    {"data_rows_behind_end_of_file_byte",
     "Head A\n\x1A"
     "2001 1 1 1 4\n2001 1 1 2 6\n",
     {"2"}},
    {"both_counts_given", "Head A\n", {"2", "1", "1"}},
    {"zero_header_rows_given", "Head A\n", {"2", "0"}},
};
INSTANTIATE_TEST_SUITE_P(HeaderDetection, InputWithoutDataRow, ::testing::ValuesIn(no_data_cases),
                         case_name<no_data_case>);

struct row_case {
    std::string name;
    friend void PrintTo(const row_case& c, std::ostream* os) { *os << c.name; }
    std::string row;  // the first data row, with its line end if it has one
    int columns;
    std::string rest;  // what the columns line shows behind the count, as written
};

class FirstDataRow : public ::testing::TestWithParam<row_case> {};

// The input is "Title" and the row; the one row completes no block of 2.
TEST_P(FirstDataRow, GivesColumnCountAndColumnsLine) {
    const row_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", "Title\n" + c.row);
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2"});
    EXPECT_EQ(run.out, normal_stdout(columns_line(c.columns, c.rest), 0));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"), title(2, "in.txt") + "Title\r\n" + closing_without_blocks(c.columns));
}

const row_case row_cases[] = {
    {"blanks", "2010 1 1 0 1.5 2.5\n", 2, ""},
    {"tabs", "2010\t1\t1\t0\t1.5\t2.5\n", 2, ""},
    {"runs_of_blanks_and_tabs", "2010 \t 1\t\t1  0 \t1.5\t 2.5\n", 2, ""},
    {"no_line_end", "2010 1 1 0 1.5 2.5", 2, ""},
    {"blank_before_line_end", "2010 1 1 0 1.5 2.5 \n", 2, ""},
    {"text_field_between_values", "2010 1 1 0 1.5 x 2.5\n", 1, "2.5\r\n\t"},
    {"text_field_between_values_crlf", "2010 1 1 0 1.5 x 2.5\r\n", 1, "2.5\r\n\t"},
    {"text_field_last", "2010 1 1 0 1.5 x\n", 1, ""},
    {"comment_behind_value", "2010 1 1 0 1.5 # note here\n", 1, "note here\r\n\t"},
    {"letters_behind_value", "2010 1 1 0 1.5abc 2.5\n", 2, ""},
    {"decimal_commas", "2010 1 1 0 1,5 2,5\n", 2, ""},
    {"missing_marker_exponent_and_point", "2010 1 1 0 -9999 1e3 .5\n", 3, ""},
    {"hexadecimal_value", "2010 1 1 0 0x1A 2\n", 2, ""},
    {"inf_value", "2010 1 1 0 inf 2\n", 0, "2\r\n\t"},
    {"nan_between_values", "2010 1 1 0 1 nan 3 4\n", 1, "3 4\r\n\t"},
    {"lone_minus", "2010 1 1 0 - 5\n", 0, "5\r\n\t"},
    {"blank_behind_hour", "2010 1 1 0 \n", 0, ""},
    {"line_end_behind_hour_counts_the_hour", "2010 1 1 0\n", 1, ""},
    {"three_fields", "2010 1 1\n", 1, ""},
    {"leading_blank_makes_the_hour_count", " 2010 1 1 0 5.0\n", 2, ""},
    {"carriage_return_field", "2010 1 1 0 1.5 \r 2.5\n", 3, ""},
    {"twelve_values", "2010 1 1 0 1 2 3 4 5 6 7 8 9 10 11 12\n", 12, ""},
    // A first piece of 1999 characters without blank or tab: the appended tab
    // still ends the count after the one number.
    {"full_piece_without_separator", "5" + std::string(2500, 'x') + "\n", 1, ""},
};
INSTANTIATE_TEST_SUITE_P(ColumnDetection, FirstDataRow, ::testing::ValuesIn(row_cases), case_name<row_case>);

}  // namespace
}  // namespace stepavg_e2e
