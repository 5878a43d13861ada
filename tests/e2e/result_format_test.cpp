// The result file: the title, the copied header rows (line ends, odd bytes,
// long lines read in pieces) and the numbers written for the means.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

using namespace std::string_literals;

// The values are text, so that the input holds exactly the digits of the case and no conversion in
// the test can round them first.
struct mean_case {
    std::string name;
    // Lets a failure show the name of the case; without it GoogleTest would print the raw bytes of
    // the struct.
    friend void PrintTo(const mean_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> values;  // one block of one column
    std::string written;
};

class BlockMean : public ::testing::TestWithParam<mean_case> {};

// All values form one block, so the interval record and the closing record
// both carry their mean.
TEST_P(BlockMean, IsWrittenWith6SignificantDigits) {
    const mean_case& c = GetParam();
    std::string input;
    // The hours run from 1 to the number of values, so the last row of the block has the hour n.
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        input += "2001 1 1 " + std::to_string(i + 1) + " " + c.values[i] + "\n";
    }
    // Serves twice: as the interval count, which makes all values one block, and as the hour
    // expected in the interval record.
    const std::string n = std::to_string(c.values.size());
    temp_dir dir;
    dir.write("in.txt", input);
    // The counts are the interval count, 0 header rows and 1 column. With no header row the result
    // file has no title and begins with the interval record.
    const run_result run = checked_run(dir, {"in.txt", "out.txt", n, "0", "1"});
    EXPECT_EQ(run.out, normal_stdout(columns_line(1), 1, true));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"), "2001\t1\t1\t" + n + "\t" + c.written + "\r\n0\t0\t0\t0\t" + c.written + "\r\n");
}

// The form is chosen after rounding: 0.00009999995 rounds up to 0.0001 and stays plain, while
// 0.0000999999 already has six digits and keeps its exponent. At the upper end 999999.5 becomes
// 1e+006. Exponents have at least three digits. Halves go away from zero: 100000.5 gives 100001,
// and -997.0625, which a double holds exactly, gives -997.063, where rounding to even would give
// 100000 and -997.062.
const mean_case mean_cases[] = {
    {"whole_number_without_point", {"2", "4"}, "3"},
    {"one_half", {"2", "3"}, "2.5"},
    {"seven_thirds", {"1", "2", "4"}, "2.33333"},
    {"negative", {"-0.125", "-0.125"}, "-0.125"},
    {"rounded_to_6_digits", {"12.3456789", "12.3456789"}, "12.3457"},
    {"zero", {"0", "0"}, "0"},
    {"sum_of_tenths", {"0.1", "0.2"}, "0.15"},
    {"smallest_plain", {"0.0001", "0.0001"}, "0.0001"},
    {"exponent_below_minus_4", {"0.00001", "0.00001"}, "1e-005"},
    {"exponent_with_digits", {"0.00001234", "0.00001234"}, "1.234e-005"},
    {"negative_exponent_form", {"-0.00002", "-0.00002"}, "-2e-005"},
    {"carry_into_plain_form", {"0.00009999995", "0.00009999995"}, "0.0001"},
    {"no_carry_stays_exponent_form", {"0.0000999999", "0.0000999999"}, "9.99999e-005"},
    {"six_digits_plain", {"123456", "123456"}, "123456"},
    {"fraction_rounded_into_6_digits", {"123456.7", "123456.7"}, "123457"},
    {"below_carry", {"999999.4", "999999.4"}, "999999"},
    {"halfway_goes_away_from_zero", {"100000", "100001"}, "100001"},
    {"negative_halfway_goes_away_from_zero", {"-997.0625", "-997.0625"}, "-997.063"},
    {"million_in_exponent_form", {"1000000", "1000000"}, "1e+006"},
    {"carry_into_seventh_digit", {"999999", "1000000"}, "1e+006"},
    {"halfway_in_exponent_form", {"1234565", "1234565"}, "1.23457e+006"},
    {"seven_digits", {"1234567", "1234567"}, "1.23457e+006"},
    {"two_digit_exponent_padded", {"1e20", "1e20"}, "1e+020"},
    {"three_digit_exponent", {"1e300", "1e300"}, "1e+300"},
    {"tiny", {"1e-300", "1e-300"}, "1e-300"},
    // 1.000065 is stored a little below; its 17-digit form is 1.0000650000000000.
    {"rounded_from_17_digits", {"1.000065", "1.000065"}, "1.00007"},
    {"seventeen_digits_below_half", {"1.000025", "1.000025"}, "1.00002"},
};
// GoogleTest accepts only letters, digits and underscores in the names made here, and no name
// twice within the suite.
INSTANTIATE_TEST_SUITE_P(ResultFormat, BlockMean, ::testing::ValuesIn(mean_cases), case_name<mean_case>);

class HeaderCopy : public ::testing::TestWithParam<input_counts_case> {};

TEST_P(HeaderCopy, WritesTitleAndHeaderRows) {
    const input_counts_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    // The counts may be the interval count alone, in which case the header rows are searched for,
    // or that and a number of header rows, which is then taken as given.
    const run_result run = run_with_counts(dir, c.counts);
    EXPECT_EQ(run.out, c.expected_stdout);
    EXPECT_EQ(run.exit_code, 0);
    // A missing result file is compared as the text "<no result file>" and fails there, instead of
    // an empty optional being dereferenced.
    EXPECT_TRUE(same_bytes(dir.read("out.txt").value_or("<no result file>"), c.expected_result));
}

// One block of one column behind the header rows.
const std::string rows = "2001 1 1 1 1\n2001 1 1 2 3\n";
// The mean of 1 and 3 is 2, under the hour 2 of the second row; the closing record repeats it, as
// there is just one block.
const std::string records = "2001\t1\t1\t2\t2\r\n0\t0\t0\t0\t2\r\n";
const std::string one_block = normal_stdout(columns_line(1), 1);
// For inputs in which no block is completed, such as two rows with the interval count 24. The
// closing record then has 0 as its mean.
const std::string no_block = normal_stdout(columns_line(1), 0);
// Ends directly before the first header line, which continues the title on the same line. These
// strings must be defined above header_cases, because objects in one source file are initialized
// in the order of their definitions.
const std::string title2 = title(2, "in.txt");
// Builds lines around the limit of 1999 characters: a(1998) plus its line end just fits into one
// piece, and a(1999) leaves its line end to a second one.
std::string a(std::size_t count) { return std::string(count, 'a'); }

// A piece without a line end gets none in the result, so the next record follows on the same line:
// "1 50" is the copied 5 and the first 0 of the closing record. The line of 5000 characters is
// found as pieces of 1999, 1999 and 1002 plus line end. In the last case the date read takes the 5
// and stops at x, which leaves 0 columns and a closing record of four zeros. The s suffix keeps
// the bytes behind a NUL, and literals are split after \xB0 because C would be read as another hex
// digit.
const input_counts_case header_cases[] = {
    {"title_names_count_file_and_first_line",
     "Station data\n" + rows,
     {"24"},
     no_block,
     "mean values (24 intervals) from in.txt : Station data\r\n0\t0\t0\t0\t0\r\n"},
    {"lf_line_ends", "Head A\nHead B\n" + rows, {"2"}, one_block, title2 + "Head A\r\nHead B\r\n" + records},
    {"crlf_line_ends",
     "Head A\r\nHead B\r\n2001 1 1 1 1\r\n2001 1 1 2 3\r\n",
     {"2"},
     one_block,
     title2 + "Head A\r\nHead B\r\n" + records},
    {"mixed_line_ends",
     "Head A\r\nHead B\n2001 1 1 1 1\r\n2001 1 1 2 3\n",
     {"2"},
     one_block,
     title2 + "Head A\r\nHead B\r\n" + records},
    {"lone_carriage_returns_copied",
     "Sta\rtion\nHead B\r\r\n" + rows,
     {"2"},
     one_block,
     title2 + "Sta\rtion\r\nHead B\r\r\n" + records},
    {"percent_signs_copied",
     "Rate 100% %s %d %n %%\n%5.2f%% %c\n" + rows,
     {"2"},
     one_block,
     title2 + "Rate 100% %s %d %n %%\r\n%5.2f%% %c\r\n" + records},
    {"nul_bytes_copied", "Ti\0tle\nA\0B\n"s + rows, {"2"}, one_block, title2 + "Ti\0tle\r\nA\0B\r\n"s + records},
    {"non_ascii_bytes_copied",
     "M\xC3\xBChlbach \xE2\x80\x93 \xB0"
     "C \xFF\n" +
         rows,
     {"2"},
     one_block,
     title2 +
         "M\xC3\xBChlbach \xE2\x80\x93 \xB0"
         "C \xFF\r\n" +
         records},
    {"byte_order_mark_is_text",
     "\xEF\xBB\xBF"
     "2001 1 1 1 5\n" +
         rows,
     {"2"},
     one_block,
     title2 +
         "\xEF\xBB\xBF"
         "2001 1 1 1 5\r\n" +
         records},
    {"given_count_copies_a_data_row",
     "2001 1 1 1 5\n" + rows,
     {"2", "1"},
     one_block,
     title2 + "2001 1 1 1 5\r\n" + records},
    {"given_count_beyond_the_input_stops_at_its_end",
     "Head A\n2001 1 1 1 5\n",
     {"2", "5"},
     no_block,
     title2 + "Head A\r\n2001 1 1 1 5\r\n0\t0\t0\t0\t0\r\n"},
    // The last line has no line end, and none is invented for it.
    {"given_count_beyond_the_input_without_last_line_end",
     "Head A\n2001 1 1 1 5",
     {"2", "5"},
     no_block,
     title2 + "Head A\r\n2001 1 1 1 50\t0\t0\t0\t0\r\n"},
    // Header lines are read in pieces of at most 1999 characters, line end
    // included; a given count of 1 copies the first piece only.
    {"line_of_1999_characters_is_one_piece",
     a(1998) + "\n" + rows,
     {"2", "1"},
     one_block,
     title2 + a(1998) + "\r\n" + records},
    {"crlf_counts_as_one_character",
     a(1998) + "\r\n" + rows,
     {"2", "1"},
     one_block,
     title2 + a(1998) + "\r\n" + records},
    {"line_end_behind_1999_characters_is_a_second_piece",
     a(1999) + "\n" + rows,
     {"2", "1"},
     one_block,
     title2 + a(1999) + records},
    {"second_piece_found_as_header_row", a(1999) + "\n" + rows, {"2"}, one_block, title2 + a(1999) + "\r\n" + records},
    {"first_piece_only_of_a_long_line",
     a(3000) + "\n" + rows,
     {"2", "1"},
     no_block,
     title2 + a(1999) + "0\t0\t0\t0\t0\r\n"},
    {"long_line_found_as_two_header_rows",
     a(3000) + "\n" + rows,
     {"2"},
     one_block,
     title2 + a(3000) + "\r\n" + records},
    {"long_lines_found_piece_by_piece",
     a(5000) + "\n" + std::string(2500, 'b') + "\nshort\n" + rows,
     {"2"},
     one_block,
     title2 + a(5000) + "\r\n" + std::string(2500, 'b') + "\r\nshort\r\n" + records},
    // The piece behind the first 1999 characters begins with a number.
    {"piece_beginning_with_number_is_first_data_row",
     a(1999) + "5 x\n" + rows,
     {"2"},
     normal_stdout(columns_line(0), 0),
     title2 + a(1999) + "0\t0\t0\t0\r\n"},
};
INSTANTIATE_TEST_SUITE_P(ResultFormat, HeaderCopy, ::testing::ValuesIn(header_cases), case_name<input_counts_case>);

}  // namespace
}  // namespace stepavg_e2e
