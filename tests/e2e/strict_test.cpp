// --strict: each thing that a run passes over in silence gets its line on standard error,
// and the run ends with 4; standard output and the result stay those of the run without it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

// Runs the program on small tables in a fresh temporary folder and holds its standard error,
// standard output, exit code and result file to what a case expects. StrictFinding and the test of
// names like options run the same arguments twice, and the run without --strict is the reference
// for the other. Both runs write the same out-file, so the first result has to be read before the
// second run starts. ErrorWithStrict runs once, on arguments that cannot work, and wants the
// ordinary error code back. The tables come from hourly_rows and joined, and run_in puts options,
// file names and counts in the order of the command line.
struct strict_case {
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name, where it
    // would otherwise dump the bytes of the struct.
    friend void PrintTo(const strict_case& c, std::ostream* os) { *os << c.name; }
    std::string input;
    // In order: rows per block, header rows, value columns. {"2", "0", "1"} asks for blocks of 2
    // rows, no header row and 1 column; what is left out the program finds from the input.
    std::vector<std::string> counts;  // the arguments after in.txt and out.txt
    std::string report;               // standard error, its lines ending in LF here
    // A case with an empty report has to set 0 here, since the default is the code of a run that
    // found something.
    int exit_code = 4;
};

// The rows of a clean hourly table of one column, from hour `first` on, one line each.
std::string hourly_rows(int first, int count) {
    std::string rows;
    // The hour runs on past 24 while the date stays 1 January: hourly_rows(1, 48) ends with hour
    // 48 of that day. The steps remain 1 hour throughout, so such a table gives no finding about
    // its time step.
    for (int hour = first; hour < first + count; ++hour) {
        rows += "2001 1 1 ";
        rows += std::to_string(hour);
        rows += ' ';
        // The value is twice the hour, so hour 3 reads "2001 1 1 3 6" and no two rows of one call
        // hold the same value.
        rows += std::to_string(hour * 2);
        rows += '\n';
    }
    return rows;
}

// The pieces one after the other (appended, which some compilers warn less about than +).
std::string joined(std::initializer_list<std::string> pieces) {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
}

// The file names are fixed: the caller must have written in.txt into `dir`, and a second call in
// the same folder writes to the out.txt of the first.
run_result run_in(const temp_dir& dir, const std::vector<std::string>& options, const std::vector<std::string>& counts,
                  const run_options& how = {}) {
    std::vector<std::string> args = options;
    // Options stand before the file names and counts behind them, as the program tells the counts
    // by their position.
    args.insert(args.end(), {"in.txt", "out.txt"});
    args.insert(args.end(), counts.begin(), counts.end());
    return stepavg_test::run_stepavg(dir.path(), args, how);
}

class StrictFinding : public ::testing::TestWithParam<strict_case> {};

TEST_P(StrictFinding, IsReportedAndChangesNothingElse) {
    const strict_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    // The same folder and input serve both runs, so --strict is the only difference between them.
    const run_result plain = run_in(dir, {}, c.counts);
    // Read now, because the strict run below writes out.txt again; read later, the comparison
    // would set the strict result against itself.
    const std::optional<std::string> plain_result = dir.read("out.txt");
    const run_result strict = run_in(dir, {"--strict"}, c.counts);
    // The whole text is compared, so a finding too many, one too few or two in another order fails
    // the case.
    EXPECT_EQ(strict.err, with_crlf(c.report));
    EXPECT_EQ(strict.exit_code, c.exit_code);
    EXPECT_EQ(strict.out, plain.out);
    // Two optionals are compared: a file that only one of the runs left behind fails the test too.
    EXPECT_EQ(dir.read("out.txt"), plain_result);
    // The reference run has to be silent and end with 0 even where nothing was averaged; otherwise
    // the case would not show that --strict is what brings the finding to light.
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.exit_code, 0);
}

// A row longer than the 1999 characters in which columns are counted: 10 for the date and 500
// times 5 for the values make 2510. Behind the date 1989 characters are left, which hold 397 whole
// values and " 1.2" of the next, and this cut piece still counts as a number: hence the 398
// columns of the expected report. The other fields of the row are the ones reported as ignored.
const std::string cut_first_row = [] {
    std::string row = "2001 1 1 1";
    for (int k = 0; k < 500; ++k) row += " 1.25";
    return row + "\n";
}();

const strict_case strict_cases[] = {
    {"clean_table_reports_nothing", joined({"Station\n", hourly_rows(1, 48)}), {"24"}, "", 0},
    {"daily_rows_across_a_month_end_keep_their_step",
     "2001 1 30 24 1\n2001 1 31 24 2\n2001 2 1 24 3\n2001 2 2 24 4\n",
     {"2"},
     "",
     0},
    {"hour_24_is_hour_0_of_the_next_day", "2001 1 1 23 1\n2001 1 1 24 2\n2001 1 2 1 3\n2001 1 2 2 4\n", {"2"}, "", 0},
    {"monthly_rows_at_the_end_of_each_month_keep_their_step",
     "2001 1 31 24 1\n2001 2 28 24 2\n2001 3 31 24 3\n2001 4 30 24 4\n",
     {"2"},
     "",
     0},
    {"a_text_that_is_not_a_number_stops_the_averaging",
     joined({"Station\n", hourly_rows(1, 2), "2001 1 1 3 NA\n", hourly_rows(4, 3)}),
     {"2"},
     "stepavg: in.txt:4: the averaging stopped at \"NA\", which is not a number; 4 lines not read\n"},
    {"control_bytes_of_the_stopping_text_are_shown_escaped",
     joined({hourly_rows(1, 2), "2001 1 1 3 \x1b[2J\n"}),
     {"2"},
     "stepavg: in.txt:3: the averaging stopped at \"\\x1B[2J\", which is not a number; 1 line not read\n"},
    {"a_comma_separated_table_stops_at_its_first_comma",
     "2001,1,1,1,5\n2001,1,1,2,6\n",
     {"2", "0", "1"},
     "stepavg: in.txt:1: the averaging stopped at \",1,1,1,5\", which is not a number; 2 lines not read\n"
     "stepavg: in.txt:1: no complete block: 0 rows read, fewer than the 2 of one interval; the closing record "
     "shows 0 for every column\n"},
    {"rows_after_the_last_block",
     joined({"Station\n", hourly_rows(1, 5)}),
     {"2"},
     "stepavg: in.txt:6: 1 row after the last complete block not used\n"},
    {"no_complete_block",
     joined({"Station\n", hourly_rows(1, 3)}),
     {"24"},
     "stepavg: in.txt:2: no complete block: 3 rows read, fewer than the 24 of one interval; the closing record "
     "shows 0 for every column\n"},
    {"interval_count_below_2",
     hourly_rows(1, 4),
     {"1"},
     "stepavg: number of intervals \"1\" is below 2: nothing was averaged\n"},
    {"detected_column_count_covers_the_first_read_only",
     joined({cut_first_row, cut_first_row}),
     {"2"},
     "stepavg: in.txt:1: the first data row is longer than 1999 characters: the 398 columns counted cover only "
     "its first 1999; give the column count as fifth argument\n"
     "stepavg: in.txt:1: a row has more fields than its 398 values; the rest of its line was ignored, 2 times\n"},
    {"detected_column_count_stopped_by_a_field",
     "2001 1 1 1 5 n/a 7\n2001 1 1 2 6 n/a 8\n",
     {"2"},
     "stepavg: in.txt:1: the column count stopped at field 6 \"n/a\", which is not a number: 1 column counted; if "
     "the rows have more, give the column count as fifth argument\n"
     "stepavg: in.txt:1: a row has more fields than its 1 value; the rest of its line was ignored, 2 times\n"},
    {"byte_order_mark",
     joined({"\xEF\xBB\xBF", hourly_rows(1, 5)}),
     {"2"},
     "stepavg: in.txt:1: the input begins with a UTF-8 byte-order mark, which is read as text (a first line of "
     "data behind it counts as a header row)\n"},
    {"first_step_that_skips_a_row_is_counted_once",
     joined({hourly_rows(1, 1), hourly_rows(3, 5)}),
     {"2"},
     "stepavg: in.txt:2: the first two rows are 2 hours apart, but the table's time step is 1 hour (the most "
     "frequent among its first 1000 rows)\n"
     "stepavg: in.txt:3: the time step changes from 2 hours to 1 hour (a row missing, doubled or out of order)\n"},
    {"closing_record_of_an_earlier_result",
     "Result\n2001 1 1 24 5\n2001 1 2 24 7\n0 0 0 0 6\n",
     {"3"},
     "stepavg: in.txt:4: a row dated 0 0 0 0 (the closing record of an earlier result) was averaged into a "
     "block\n"},
    {"closing_record_left_over_is_no_averaged_row",
     "Result\n2001 1 1 24 5\n2001 1 2 24 7\n0 0 0 0 6\n",
     {"2"},
     "stepavg: in.txt:4: 1 row after the last complete block not used\n"},
    {"short_row_takes_the_next_line",
     joined({"Station\n2001 1 1 1 5\n2001 1 1 2\n", hourly_rows(3, 2)}),
     {"3"},
     "stepavg: in.txt:3: a row has fewer than its 1 value and took the rest from the next line, whose row was "
     "lost\n"
     "stepavg: in.txt:5: the time step changes from 1 hour to 2 hours (a row missing, doubled or out of order)\n"},
    {"long_rows_counted",
     joined({hourly_rows(1, 2), "2001 1 1 3 6 7 8\n2001 1 1 4 8 # note\n"}),
     {"2", "0", "1"},
     "stepavg: in.txt:3: a row has more fields than its 1 value; the rest of its line was ignored, 2 times\n"},
    {"a_row_missing_doubled_and_out_of_order",
     joined({hourly_rows(1, 2), hourly_rows(4, 1), hourly_rows(4, 1), hourly_rows(6, 1), hourly_rows(5, 1)}),
     {"2"},
     "stepavg: in.txt:2: the first two rows are 1 hour apart, but the table's time step is 2 hours (the most "
     "frequent among its first 1000 rows)\n"
     "stepavg: in.txt:3: the time step changes from 1 hour to 2 hours (a row missing, doubled or out of order), "
     "4 times\n"},
    // Finite values whose sum is beyond a double; in a column that read an infinite value the
    // infinity is that value's.
    {"column_with_an_infinite_value_is_not_an_overflow",
     "Station\n2001 1 1 1 1e308 1\n2001 1 1 2 1e308 2\n2001 1 1 3 1e999 1\n2001 1 1 4 1 1\n",
     {"2"},
     "stepavg: in.txt:4: a value in column 1 is too large for a double: read as infinity, it makes the means of its "
     "column 1.#INF\n"},
    {"sum_that_overflows",
     "Station\n2001 1 1 1 1 1e308\n2001 1 1 2 2 1e308\n2001 1 1 3 1e999 1\n2001 1 1 4 1 1\n",
     {"2"},
     "stepavg: in.txt:4: a value in column 1 is too large for a double: read as infinity, it makes the means of its "
     "column 1.#INF\n"
     "stepavg: in.txt: the values of column 2 add up to more than a double holds: a sum or mean of them is "
     "1.#INF\n"},
    {"more_than_five_arguments",
     hourly_rows(1, 4),
     {"2", "0", "1", "extra"},
     "stepavg: 6 arguments given: those after the fifth are ignored, and the column count is found from the "
     "input\n"},
    {"header_rows_given_as_the_input_shows", joined({"Station\n", hourly_rows(1, 4)}), {"2", "1"}, "", 0},
    // Two data rows go into the header, and every block is shifted by them.
    {"more_header_rows_given_than_the_input_shows",
     joined({"Station\n", hourly_rows(1, 6)}),
     {"2", "3"},
     "stepavg: in.txt:2: the header-row count 3 was given, but the input shows 1 header row: 2 lines from its "
     "first data row on are copied into the header, not averaged\n"},
    {"fewer_header_rows_given_than_the_input_shows",
     joined({"Station\nUnits\n", hourly_rows(1, 4)}),
     {"2", "1"},
     "stepavg: in.txt:3: the header-row count 1 was given, but the input shows 2 header rows: 1 header line is "
     "read as data\n"
     "stepavg: in.txt:2: the averaging stopped at \"Units\", which is not a number; 5 lines not read\n"
     "stepavg: in.txt:2: no complete block: 0 rows read, fewer than the 2 of one interval; the closing record "
     "shows 0 for every column\n"},
    {"last_row_cut_after_a_complete_block",
     joined({hourly_rows(1, 4), "2001 1 1 5"}),
     {"2"},
     "stepavg: in.txt:5: the input ends in the middle of its last row, which was not used\n"},
    {"last_row_cut_with_line_ends_behind_it",
     joined({hourly_rows(1, 4), "2001 1 1 5\n\n \n"}),
     {"2"},
     "stepavg: in.txt:5: the input ends in the middle of its last row, which was not used\n"},
    {"last_row_cut_in_its_date",
     joined({hourly_rows(1, 4), "2001 1\n"}),
     {"2"},
     "stepavg: in.txt:5: the input ends in the middle of its last row, which was not used\n"},
    {"last_row_cut_in_a_block",
     joined({hourly_rows(1, 3), "2001 1 1 4\n"}),
     {"2"},
     "stepavg: in.txt:3: 1 row after the last complete block not used\n"
     "stepavg: in.txt:4: the input ends in the middle of its last row, which was not used\n"},
    // The first of each sign is shown; a digit run beyond the range of a double is one too.
    {"values_too_large_for_a_double",
     joined({"2001 1 1 1 1 2\n2001 1 1 2 3 1e999\n2001 1 1 3 -1e999 4\n2001 1 1 4 5 -1e999\n2001 1 1 5 1",
             std::string(400, '0'), " 6\n2001 1 1 6 7 8\n"}),
     {"2"},
     "stepavg: in.txt:2: a value in column 2 is too large for a double: read as infinity, it makes the means of "
     "its column 1.#INF, 2 times\n"
     "stepavg: in.txt:3: a value in column 1 is too large for a double: read as minus infinity, it counts as "
     "missing, 2 times\n"},
    {"interval_count_with_a_fraction",
     hourly_rows(1, 4),
     {"2.9"},
     "stepavg: number of intervals \"2.9\" is not a whole number: its fraction was dropped, and 2 rows make a "
     "block\n"},
    {"interval_count_written_with_a_point_but_whole", hourly_rows(1, 4), {"2.0"}, "", 0},
    {"interval_count_too_large",
     hourly_rows(1, 4),
     {"2147483648"},
     "stepavg: number of intervals \"2147483648\" is larger than 2147483647, the largest that can be given: "
     "nothing was averaged\n"},
    {"interval_count_too_large_in_exponent_form",
     hourly_rows(1, 4),
     {"1e10"},
     "stepavg: number of intervals \"1e10\" is larger than 2147483647, the largest that can be given: nothing "
     "was averaged\n"},
    {"date_field_written_with_a_point",
     joined({hourly_rows(1, 2), "2003.0 1 1 3 5\n", hourly_rows(4, 1)}),
     {"2"},
     "stepavg: in.txt:3: the averaging stopped at \".0\" in a date field, which takes whole numbers only; 2 lines "
     "not read\n"},
};
// The last argument names the tests after their cases; GoogleTest wants such names unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Strict, StrictFinding, ::testing::ValuesIn(strict_cases), case_name<strict_case>);

TEST(StrictFindings, OfAnInFileReadFromAPipeAreThoseOfTheFile) {
    temp_dir dir;
    const std::string table = joined({"Station\n2001 1 1 1 5\n2001 1 1 2\n", hourly_rows(3, 3), "2001 1 1 6 x\n"});
    dir.write("in.txt", table);
    run_options piped;
    piped.standard_input = table;
    const run_result from_file = run_in(dir, {"--strict"}, {"2"});
    // An in-file "-" stands for standard input, which gets the very text that in.txt holds.
    const run_result from_pipe = stepavg_test::run_stepavg(dir.path(), {"--strict", "-", "piped.txt", "2"}, piped);
    // Without this, two empty reports would pass the comparison below.
    EXPECT_NE(from_file.err, "");
    // A report names the in-file as it was given, so the name is the one difference allowed. The
    // point is escaped to match only itself.
    EXPECT_EQ(from_pipe.err, std::regex_replace(from_file.err, std::regex("in\\.txt:"), "-:"));
    EXPECT_EQ(from_pipe.exit_code, 4);
}

// A name that begins with "-" and a letter is taken as a file name, but may be an option that
// lost a dash; behind "--" it is meant as it stands.
TEST(StrictFindings, OfAFileNameLikeAnOptionLeaveTheRunAsItIs) {
    const struct {
        std::vector<std::string> args;
        // Empty where the out-file is "-": the result then goes to standard output and there is no
        // file to read.
        std::string result_name;
        // Empty where nothing is doubtful: behind "--", and for "-" and "-1", whose dash has no
        // letter after it.
        std::string report;
    } cases[] = {
        {{"in.txt", "-quiet", "2"},
         "-quiet",
         "stepavg: the out-file \"-quiet\" begins with \"-\" like an option: it was taken as a file name (options "
         "begin with \"--\"; for a file of this name write \"./-quiet\")\n"},
        {{"-strict.txt", "out.txt", "2"},
         "out.txt",
         "stepavg: the in-file \"-strict.txt\" begins with \"-\" like an option: it was taken as a file name "
         "(options begin with \"--\"; for a file of this name write \"./-strict.txt\")\n"},
        {{"--", "-strict.txt", "-quiet", "2"}, "-quiet", ""},
        {{"-strict.txt", "--", "-quiet", "2"},
         "-quiet",
         "stepavg: the in-file \"-strict.txt\" begins with \"-\" like an option: it was taken as a file name "
         "(options begin with \"--\"; for a file of this name write \"./-strict.txt\")\n"},
        {{"in.txt", "-", "2", "-1"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A new folder for each case, so that a "-quiet" left by an earlier one cannot pass for
        // this one's result.
        temp_dir dir;
        const std::string table = hourly_rows(1, 4);
        dir.write("in.txt", table);
        // The table lies under both names, so whichever in-file a case gives can be opened.
        dir.write("-strict.txt", table);
        const run_result plain = stepavg_test::run_stepavg(dir.path(), c.args);
        // Taken before the strict run, which writes to the same name.
        const std::optional<std::string> plain_result = c.result_name.empty() ? std::nullopt : dir.read(c.result_name);
        // --strict goes in front of the case's arguments, because some of them hold "--", behind
        // which it would be taken as a file name.
        std::vector<std::string> args = {"--strict"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result strict = stepavg_test::run_stepavg(dir.path(), args);
        EXPECT_EQ(plain.exit_code, 0);
        // A name that looks like an option counts as a finding, so it ends the run with 4 although
        // the averaging went well.
        EXPECT_EQ(strict.exit_code, c.report.empty() ? 0 : 4);
        // For the out-file "-" this also compares the results themselves.
        EXPECT_EQ(strict.out, plain.out);
        if (!c.result_name.empty()) {
            // Two missing files would compare equal below, so the first result must be there.
            EXPECT_NE(plain_result, std::nullopt);
            EXPECT_EQ(dir.read(c.result_name), plain_result);
        }
        // With the result on standard output the console texts go to standard error, before the report.
        EXPECT_TRUE(strict.err.ends_with(with_crlf(c.report))) << strict.err;
    }
}

// A run that fails on one of its files. Unlike the report of a strict_case, the texts here carry
// their CR LF written out and are compared as they stand.
struct reason_case {
    std::string name;
    friend void PrintTo(const reason_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    // Only the end is compared, since other console text may come before the error line.
    std::string out_tail;  // the end of standard output
    std::string reason;
};

class ErrorWithStrict : public ::testing::TestWithParam<reason_case> {};

// The code of a failed run, 2, must win over the 4 of --strict, and the reason is the only thing
// on standard error.
TEST_P(ErrorWithStrict, KeepsItsCodeAndTellsTheSystemsReason) {
    const reason_case& c = GetParam();
    // Looks at the in-file's name alone; the case it is meant for has a line feed in it, which
    // Windows does not allow in file names.
    if (stepavg_test::program_is_for_windows() && !stepavg_test::windows_can_name_a_file(c.args[0]))
        GTEST_SKIP() << "Windows cannot hold such a name";
    temp_dir dir;
    // A good table, so that the cases with a bad out-file fail on that file and not on their
    // input.
    dir.write("in.txt", hourly_rows(1, 4));
    // Made for every case, so that "adir" fails as a folder; "nodir" is not made, and a path
    // through it fails as missing.
    std::filesystem::create_directory(dir / "adir");
    std::vector<std::string> args = {"--strict"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result run = stepavg_test::run_stepavg(dir.path(), args);
    EXPECT_TRUE(run.out.ends_with(c.out_tail)) << run.out;
    EXPECT_EQ(run.err, c.reason);
    EXPECT_EQ(run.exit_code, 2);
}

// /dev/full can be opened but refuses what is written to it, so that case says "error writing"
// where the others say "error opening". In the name with a line end, standard output shows the
// line feed as CR LF, while the reason spells it as the four characters \x0A and so stays on one
// line.
const reason_case reason_cases[] = {
    {"missing_in_file",
     {"missing.txt", "out.txt", "2"},
     "error opening missing.txt\r\n",
     "stepavg: missing.txt: No such file or directory\r\n"},
    {"in_file_is_a_folder", {"adir", "out.txt", "2"}, "error opening adir\r\n", "stepavg: adir: Is a directory\r\n"},
    {"out_file_in_missing_folder",
     {"in.txt", "nodir/out.txt", "2"},
     "error opening nodir/out.txt\r\n",
     "stepavg: nodir/out.txt: No such file or directory\r\n"},
    {"out_file_is_a_folder", {"in.txt", "adir", "2"}, "error opening adir\r\n", "stepavg: adir: Is a directory\r\n"},
    {"full_disk",
     {"in.txt", "/dev/full", "2"},
     "error writing /dev/full\r\n",
     "stepavg: /dev/full: No space left on device\r\n"},
    // The reason stays one line whatever the name holds.
    {"name_with_a_line_end",
     {"a\nb.txt", "out.txt", "2"},
     "error opening a\r\nb.txt\r\n",
     "stepavg: a\\x0Ab.txt: No such file or directory\r\n"},
};
// The prefix Strict may serve a second time because the fixture differs: the tests are
// Strict/StrictFinding and Strict/ErrorWithStrict.
INSTANTIATE_TEST_SUITE_P(Strict, ErrorWithStrict, ::testing::ValuesIn(reason_cases), case_name<reason_case>);

}  // namespace
}  // namespace stepavg_e2e
