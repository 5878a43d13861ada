// Command line: argument counts, the conversion of the counts, the usage
// text, the interval check and the files that cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

// One header line and two rows with one data column, so that an interval count of 2 gives exactly
// one complete block, with the mean 5.
const std::string station_input = "Station data\n2001 1 1 1 4\n2001 1 1 2 6\n";

// The lists with missing.txt and new.txt show that the arguments are counted before a file is
// opened: a missing input gives the usage text here, not an opening error, and no output file
// appears.
TEST(TooFewArguments, PrintUsageExit1AndLeaveFilesAlone) {
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {"in.txt"}, {"in.txt", "out.txt"}, {"in.txt", "new.txt"}, {"missing.txt", "new.txt"}};
    for (const auto& args : argument_lists) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // A new folder for each list, so that a file left by one run cannot affect the checks of
        // the next.
        temp_dir dir;
        dir.write("in.txt", station_input);
        dir.write("out.txt", "earlier result\n");
        const run_result run = checked_run(dir, args);
        EXPECT_EQ(run.out, banner + usage);
        EXPECT_EQ(run.exit_code, 1);
        // The earlier result must survive here, whereas a rejected interval count leaves the file
        // empty.
        EXPECT_EQ(dir.read("out.txt"), "earlier result\n");
        EXPECT_EQ(dir.read("in.txt"), station_input);
        EXPECT_FALSE(dir.exists("new.txt"));
    }
}

struct open_failure_case {
    std::string name;
    // GoogleTest finds this function through the type of its argument and prints the case by name
    // instead of by its bytes.
    friend void PrintTo(const open_failure_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    // The name that the message must show, which is that of the input or of the output, whichever
    // fails to open.
    std::string reported_name;
};

class FileCannotBeOpened : public ::testing::TestWithParam<open_failure_case> {};

// The folder holds in.txt and an empty folder "adir"; nothing else may appear.
TEST_P(FileCannotBeOpened, ReportsTheNameExits2AndCreatesNothing) {
    const open_failure_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", station_input);
    // Serves as a name that exists but is no file, for the input as well as for the output.
    std::filesystem::create_directory(dir / "adir");
    const run_result run = checked_run(dir, c.args);
    // The name must come out unchanged, even when empty or when it holds format characters such as
    // %s%n.
    EXPECT_EQ(run.out, banner + "error opening " + c.reported_name + "\r\n");
    EXPECT_EQ(run.exit_code, 2);
    std::vector<std::string> entries = dir.entries();
    // The comparison below depends on the order of the names, so they are sorted first.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"adir", "in.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "adir"));
    EXPECT_EQ(dir.read("in.txt"), station_input);
}

// The cases with the counts 1 and 0 fix the order of the steps: both files are opened before the
// interval count is checked, or these runs would end with the interval message and exit code 0.
// The cases with a bad input and the good name out.txt show in turn that the output is not created
// when the input fails.
const open_failure_case open_failure_cases[] = {
    {"missing_in_file", {"missing.txt", "out.txt", "2"}, "missing.txt"},
    {"missing_in_file_before_interval_check", {"missing.txt", "out.txt", "1"}, "missing.txt"},
    {"missing_in_file_with_format_characters", {"%s%n missing.txt", "out.txt", "2"}, "%s%n missing.txt"},
    {"empty_in_file_name", {"", "out.txt", "2"}, ""},
    {"in_file_is_a_folder", {"adir", "out.txt", "2"}, "adir"},
    {"out_file_in_missing_folder", {"in.txt", "nodir/out.txt", "2"}, "nodir/out.txt"},
    {"out_file_in_missing_folder_before_interval_check", {"in.txt", "nodir/out.txt", "0"}, "nodir/out.txt"},
    {"out_file_is_a_folder", {"in.txt", "adir", "24"}, "adir"},
    {"empty_out_file_name", {"in.txt", "", "24"}, ""},
};
INSTANTIATE_TEST_SUITE_P(CommandLine, FileCannotBeOpened, ::testing::ValuesIn(open_failure_cases),
                         case_name<open_failure_case>);

// A rejected count is reported on standard output but still ends with exit code 0, so a caller
// cannot tell it from success by the code alone.
TEST(IntervalCountBelow2, PrintsMessageExits0AndLeavesResultFileEmpty) {
    // Each reads, by the number rule, as a value whose truncation is below 2
    // or outside the signed 32-bit range.
    const std::vector<std::string> counts = {"1",   "0",   "-3", "1.9",  "+1.99", "abc",        "",   "0x18",
                                             "inf", "nan", "1e", "1e10", "-1e10", "2147483648", ".5", "1e999"};
    for (const auto& count : counts) {
        SCOPED_TRACE("interval count '" + count + "'");
        temp_dir dir;
        dir.write("in.txt", station_input);
        dir.write("out.txt", "earlier result\n");
        const run_result run = checked_run(dir, {"in.txt", "out.txt", count});
        EXPECT_EQ(run.out, banner + interval_rejected);
        EXPECT_EQ(run.exit_code, 0);
        // The file held text before the run, so finding it empty proves that it was opened for
        // writing before the count was rejected.
        EXPECT_EQ(dir.read("out.txt"), "");
        EXPECT_EQ(dir.read("in.txt"), station_input);
    }
}

// The title shows the number as it was understood, not as it was typed: "2.9" appears as 2 and
// "1d1" as 10.
TEST(IntervalCountAccepted, IsTruncatedAndShownInTheTitle) {
    struct accepted {
        std::string text;
        long long value;
    };
    // White space and a sign may come first, d and D mark an exponent as e and E do, and reading
    // stops at the first character that does not fit, so "2,5" gives 2 and "3e+" gives 3. The
    // fraction is cut off only after the exponent has been applied: "20e-1" is 2 and ".3e1" is 3.
    // The last two entries are the upper limit, 2147483647, which a fraction does not exceed.
    const std::vector<accepted> counts = {
        {"2", 2},
        {"2.9", 2},
        {" 24", 24},
        {"\t+3", 3},
        {"24h", 24},
        {"1e1", 10},
        {"1d1", 10},
        {"1E1", 10},
        {"2D1", 20},
        {"20e-1", 2},
        {".3e1", 3},
        {"3e", 3},
        {"3e+", 3},
        {"2,5", 2},
        {"4d", 4},
        {"2147483647", 2147483647},
        {"2147483647.9", 2147483647},
    };
    for (const auto& count : counts) {
        SCOPED_TRACE("interval count '" + count.text + "'");
        temp_dir dir;
        dir.write("in.txt", station_input);
        const run_result run = checked_run(dir, {"in.txt", "out.txt", count.text});
        // The input has two rows, so every larger count leaves its only block incomplete.
        const bool one_block = count.value == 2;
        EXPECT_EQ(run.out, normal_stdout(columns_line(1), one_block ? 1 : 0));
        EXPECT_EQ(run.exit_code, 0);
        // A complete block takes the date of its last row, hour 2, and the mean of 4 and 6. An
        // incomplete block gives no record, and the closing row then shows 0.
        const std::string records = one_block ? "2001\t1\t1\t2\t5\r\n0\t0\t0\t0\t5\r\n" : "0\t0\t0\t0\t0\r\n";
        EXPECT_EQ(dir.read("out.txt"), title(count.value, "in.txt") + "Station data\r\n" + records);
    }
}

struct argument_case {
    std::string name;
    friend void PrintTo(const argument_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> counts;  // the arguments after in-file and out-file
    std::string expected_stdout;
    std::string expected_result;
};

// Each case runs the program on the same input, so that differences in the output come from the
// counts alone.
class ArgumentCount : public ::testing::TestWithParam<argument_case> {};

// Two header lines, two data columns, one complete block of 2.
const std::string two_headers_input = "Head A\nHead B\n2001 1 1 1 1 2\n2001 1 1 2 3 4\n";

TEST_P(ArgumentCount, DecidesWhichCountsAreGivenAndWhichAreFound) {
    const argument_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", two_headers_input);
    const run_result run = run_with_counts(dir, c.counts);
    EXPECT_EQ(run.out, c.expected_stdout);
    // Even counts that do not fit the input end with exit code 0; the effect shows only in the two
    // texts compared.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"), c.expected_result);
}

// The title stands before the first header row only; the second is copied as it is, apart from its
// line end.
const std::string both_headers = title(2, "in.txt") + "Head A\r\nHead B\r\n";
// The columns hold 1 and 3, then 2 and 4, which gives the means 2 and 3. With a single block the
// closing row repeats them.
const std::string both_found_result = both_headers + "2001\t1\t1\t2\t2\t3\r\n0\t0\t0\t0\t2\t3\r\n";
const std::string both_found_stdout = normal_stdout(columns_line(2), 1);

// A negative fourth argument asks for the header rows to be found, while text that reads as 0
// means none, and then no title is written either. With 1, "Head B" is left before the data and no
// block is completed; with 3, the first data row is copied as a header and the one row left cannot
// fill a block of 2. The column count is taken from the fifth argument only when there are exactly
// five: with six or seven it is found again, though the header count still applies.
const argument_case argument_cases[] = {
    {"three_arguments_find_both_counts", {"2"}, both_found_stdout, both_found_result},
    {"fourth_argument_minus_1_finds_header_rows", {"2", "-1"}, both_found_stdout, both_found_result},
    {"negative_fourth_argument_finds_header_rows", {"2", "-7"}, both_found_stdout, both_found_result},
    {"fourth_argument_read_by_integer_rule", {"2", " +2.9x"}, both_found_stdout, both_found_result},
    {"fourth_argument_smaller_than_found",
     {"2", "1"},
     normal_stdout(columns_line(2), 0),
     title(2, "in.txt") + "Head A\r\n" + closing_without_blocks(2)},
    {"fourth_argument_larger_than_found",
     {"2", "3"},
     normal_stdout(columns_line(2), 0),
     both_headers + "2001 1 1 1 1 2\r\n" + closing_without_blocks(2)},
    {"fourth_argument_0", {"2", "0"}, normal_stdout(columns_line(2), 0, true), closing_without_blocks(2)},
    {"fourth_argument_abc_reads_0", {"2", "abc"}, normal_stdout(columns_line(2), 0, true), closing_without_blocks(2)},
    {"fourth_argument_hex_reads_0", {"2", "0x2"}, normal_stdout(columns_line(2), 0, true), closing_without_blocks(2)},
    {"fourth_argument_beyond_32_bits_copies_whole_input",
     {"2", "99999999999"},
     normal_stdout(columns_line(2), 0),
     both_headers + "2001 1 1 1 1 2\r\n2001 1 1 2 3 4\r\n" + closing_without_blocks(2)},
    {"five_arguments_give_column_count",
     {"2", "2", "1"},
     normal_stdout(columns_line(1), 1),
     both_headers + "2001\t1\t1\t2\t2\r\n0\t0\t0\t0\t2\r\n"},
    {"fifth_argument_read_by_integer_rule",
     {"2", "2", "+1abc"},
     normal_stdout(columns_line(1), 1),
     both_headers + "2001\t1\t1\t2\t2\r\n0\t0\t0\t0\t2\r\n"},
    {"fifth_argument_abc_gives_0_columns",
     {"2", "2", "abc"},
     normal_stdout(columns_line(0), 1),
     both_headers + "2001\t1\t1\t2\r\n0\t0\t0\t0\r\n"},
    {"negative_fifth_argument_used_unchanged",
     {"2", "2", "-3"},
     normal_stdout(columns_line(-3), 1),
     both_headers + "2001\t1\t1\t2\r\n0\t0\t0\t0\r\n"},
    // The third value of the first row is the next row's year; that row is
    // then lost, the date read meets the end and the block is discarded.
    {"fifth_argument_larger_than_the_rows",
     {"2", "2", "3"},
     normal_stdout(columns_line(3), 0),
     both_headers + closing_without_blocks(3)},
    {"six_arguments_find_column_count", {"2", "2", "1", "x"}, both_found_stdout, both_found_result},
    {"seven_arguments_find_column_count", {"2", "2", "1", "x", "y"}, both_found_stdout, both_found_result},
    {"six_arguments_still_take_header_rows",
     {"2", "1", "1", "x"},
     normal_stdout(columns_line(2), 0),
     title(2, "in.txt") + "Head A\r\n" + closing_without_blocks(2)},
};
// Registers every entry of the table as a test of its own, so that one failing case does not hide
// the others.
INSTANTIATE_TEST_SUITE_P(CommandLine, ArgumentCount, ::testing::ValuesIn(argument_cases), case_name<argument_case>);

}  // namespace
}  // namespace stepavg_e2e
