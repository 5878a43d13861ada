// The results that other tools read: --format csv and tsv, their header line and its names,
// missing values, --closing, the period of calendar blocks, the shortest texts of the doubles,
// and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

// Two hours of two days; a name row that names the date fields and the two columns.
const std::string named_table = "Station Millbrook\n"
                                "year month day hour temperature_degC precipitation_mm\n"
                                "2001 1 1 1 0.1 0\n"
                                "2001 1 1 2 0.2 -9999\n"
                                "2001 1 2 1 -9999 1.5\n"
                                "2001 1 2 2 -9999 2.5\n";

// A names row longer than a line read's piece of 1999 characters: 100 names of 25 characters
// (name_of_column_number_001, ...), then two rows of 100 values.
std::string column_name(int k) {
    std::string name = std::to_string(1000 + k);
    name.replace(0, 1, "name_of_column_number_");
    return name;
}
std::string long_names_table() {
    std::string table = "Station\nyear month day hour";
    for (int k = 1; k <= 100; ++k) table.append(" ").append(column_name(k));
    for (const char* hour : {"1", "2"}) {
        table.append("\n2001 1 1 ").append(hour);
        for (int k = 1; k <= 100; ++k) table.append(" ").append(std::to_string(k));
    }
    return table.append("\n");
}
std::string long_names_result() {
    std::string result = "year,month,day,hour";
    for (int k = 1; k <= 100; ++k) result.append(",").append(column_name(k));
    result.append("\n2001,1,1,2");
    for (int k = 1; k <= 100; ++k) result.append(",").append(std::to_string(k));
    return result.append("\n");
}

// Rows of days across a month's and a year's end; a column that is never valid.
const std::string calendar_table = "year month day hour flow rain\n"
                                   "2001 9 30 23 1 -9999\n"
                                   "2001 9 30 24 2 -9999\n"
                                   "2001 10 1 1 4 -9999\n"
                                   "2002 9 30 24 8 -9999\n"
                                   "2002 10 1 1 16 -9999\n";

// One run and the exact bytes of its result. The lines of expected_result end in a bare LF, unlike
// the console texts with their CR LF.
struct table_case {
    const char* name;
    std::string input;
    std::vector<std::string> args;  // before in.txt out.txt
    // Kept apart from args because it stands behind the file names; it is a text since "day" is
    // accepted as well as a row count.
    std::string interval;
    std::string expected_result;
};

class TableForm : public ::testing::TestWithParam<table_case> {};

// The result is compared whole with a text written out by hand, so separators, quoting, line ends
// and the last digit of each number all count.
TEST_P(TableForm, WritesTheExpectedBytes) {
    const table_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"in.txt", "out.txt", c.interval});
    const run_result run = stepavg_test::run_stepavg(dir.path(), args);
    // Standard output is added to the failure message, as the program explains a refusal there.
    EXPECT_EQ(run.exit_code, 0) << run.out;
    // A file that was not written reads as an empty optional, which equals no text, so the case
    // fails.
    EXPECT_EQ(dir.read("out.txt"), c.expected_result);
}

const table_case table_cases[] = {
    {"names_from_the_last_header_row",
     named_table,
     {"--format", "csv"},
     "2",
     "year,month,day,hour,temperature_degC,precipitation_mm\n"
     "2001,1,1,2,0.15000000000000002,0\n"
     "2001,1,2,2,,2\n"},
    {"tabs_and_the_closing_row",
     named_table,
     {"--format", "tsv", "--closing"},
     "2",
     "year\tmonth\tday\thour\ttemperature_degC\tprecipitation_mm\n"
     "2001\t1\t1\t2\t0.15000000000000002\t0\n"
     "2001\t1\t2\t2\t\t2\n"
     "0\t0\t0\t0\t0.15000000000000002\t1.3333333333333333\n"},
    {"a_missing_marker_of_ones_own",
     named_table,
     {"--format=csv", "--missing", "NA"},
     "2",
     "year,month,day,hour,temperature_degC,precipitation_mm\n"
     "2001,1,1,2,0.15000000000000002,0\n"
     "2001,1,2,2,NA,2\n"},
    {"a_marker_that_needs_quotes",
     named_table,
     {"--format", "csv", "--missing", "n,a"},
     "2",
     "year,month,day,hour,temperature_degC,precipitation_mm\n"
     "2001,1,1,2,0.15000000000000002,0\n"
     "2001,1,2,2,\"n,a\",2\n"},
    {"names_made_up_where_the_row_does_not_name_the_columns",
     "Station\n2001 1 1 1 4 5\n2001 1 1 2 6 7\n",
     {"--format", "csv"},
     "2",
     "year,month,day,hour,column_1,column_2\n"
     "2001,1,1,2,5,6\n"},
    {"names_made_up_without_header_rows",
     "2001 1 1 1 4\n2001 1 1 2 6\n",
     {"--format", "csv"},
     "2",
     "year,month,day,hour,column_1\n"
     "2001,1,1,2,5\n"},
    {"a_name_with_a_comma_and_a_quote_is_quoted",
     "y m d h rain,mm say\"hi\"\n2001 1 1 1 1 2\n2001 1 1 2 3 4\n",
     {"--format", "csv"},
     "2",
     "year,month,day,hour,\"rain,mm\",\"say\"\"hi\"\"\"\n"
     "2001,1,1,2,2,3\n"},
    {"every_statistic_names_itself",
     named_table,
     {"--format", "csv", "--stat", "sum=2", "--closing"},
     "day",
     "period,year,month,day,hour,temperature_degC,precipitation_mm_sum\n"
     "2001-01-01,2001,1,1,2,0.15000000000000002,0\n"
     "2001-01-02,2001,1,2,2,,4\n"
     ",0,0,0,0,0.15000000000000002,4\n"},
    {"minimum_maximum_and_count",
     named_table,
     {"--format", "csv", "--stat", "min=1", "--stat", "count=2"},
     "day",
     "period,year,month,day,hour,temperature_degC_min,precipitation_mm_count\n"
     "2001-01-01,2001,1,1,2,0.1,1\n"
     "2001-01-02,2001,1,2,2,,2\n"},
    {"names_from_a_row_longer_than_a_line_read", long_names_table(), {"--format", "csv"}, "2", long_names_result()},
    // The closing row shows a column without any valid value as the rows do, whatever its
    // statistic; a count of no values is 0.
    {"a_column_never_valid_is_missing_in_the_closing_row",
     "2001 1 1 1 -9999 -9999 -9999 5\n2001 1 1 2 -9999 -9999 -9999 7\n",
     {"--format", "csv", "--closing", "--stat", "sum=2", "--stat", "count=3"},
     "2",
     "year,month,day,hour,column_1,column_2_sum,column_3_count,column_4\n"
     "2001,1,1,2,,,0,6\n"
     "0,0,0,0,,,0,6\n"},
    {"and_shows_the_missing_text_there",
     "2001 1 1 1 -9999 5\n2001 1 1 2 -9999 7\n",
     {"--format", "tsv", "--closing", "--missing", "NA"},
     "2",
     "year\tmonth\tday\thour\tcolumn_1\tcolumn_2\n"
     "2001\t1\t1\t2\tNA\t6\n"
     "0\t0\t0\t0\tNA\t6\n"},
    // Calendar blocks begin with their period; the closing row's is empty.
    {"days_named_by_their_date",
     calendar_table,
     {"--format", "csv", "--closing", "--missing", "NA"},
     "day",
     "period,year,month,day,hour,flow,rain\n"
     "2001-09-30,2001,9,30,24,1.5,NA\n"
     "2001-10-01,2001,10,1,1,4,NA\n"
     "2002-09-30,2002,9,30,24,8,NA\n"
     "2002-10-01,2002,10,1,1,16,NA\n"
     ",0,0,0,0,6.2,NA\n"},
    {"months_in_tabs",
     calendar_table,
     {"--format", "tsv"},
     "month",
     "period\tyear\tmonth\tday\thour\tflow\train\n"
     "2001-09\t2001\t9\t30\t24\t1.5\t\n"
     "2001-10\t2001\t10\t1\t1\t4\t\n"
     "2002-09\t2002\t9\t30\t24\t8\t\n"
     "2002-10\t2002\t10\t1\t1\t16\t\n"},
    {"calendar_years",
     calendar_table,
     {"--format", "csv"},
     "year",
     "period,year,month,day,hour,flow,rain\n"
     "2001,2001,10,1,1,2.3333333333333335,\n"
     "2002,2002,10,1,1,12,\n"},
    // The water year from October 2001 to September 2002 is 2002, as is its last row's year,
    // and the one that begins in October 2002 is 2003.
    {"water_years_named_by_the_year_they_end_in",
     calendar_table,
     {"--format", "csv", "--year-start", "10", "--closing"},
     "year",
     "period,year,month,day,hour,flow,rain\n"
     "2001,2001,9,30,24,1.5,\n"
     "2002,2002,9,30,24,6,\n"
     "2003,2002,10,1,1,16,\n"
     ",0,0,0,0,6.2,\n"},
    {"years_before_1000_with_four_digits",
     "999 3 4 1 1\n999 3 5 1 2\n",
     {"--format", "csv"},
     "day",
     "period,year,month,day,hour,column_1\n"
     "0999-03-04,999,3,4,1,1\n"
     "0999-03-05,999,3,5,1,2\n"},
    {"infinity_as_inf",
     "2001 1 1 1 1e999\n2001 1 1 2 1\n",
     {"--format", "csv", "--closing"},
     "2",
     "year,month,day,hour,column_1\n"
     "2001,1,1,2,inf\n"
     "0,0,0,0,inf\n"},
};
// The names in the table become parts of test names, so they must differ and keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(TableFormat, TableForm, ::testing::ValuesIn(table_cases), case_name<table_case>);

// The console texts and the exit code are those of the model's form; the result goes to
// standard output with "-".
TEST(TableFormat, KeepsTheConsoleTextsAndWritesToStandardOutput) {
    temp_dir dir;
    dir.write("in.txt", named_table);
    const run_result plain = stepavg_test::run_stepavg(dir.path(), {"in.txt", "out.txt", "2"});
    // Writes over the out.txt of the plain run, so from here on the file holds the csv form. The
    // names stay the same so that the console texts can be compared whole.
    const run_result csv = stepavg_test::run_stepavg(dir.path(), {"--format", "csv", "in.txt", "out.txt", "2"});
    EXPECT_EQ(csv.out, plain.out);
    EXPECT_EQ(csv.exit_code, plain.exit_code);
    const run_result piped = stepavg_test::run_stepavg(dir.path(), {"--format", "csv", "in.txt", "-", "2"});
    // With "-" standard output must carry the result and nothing else; out.txt still holds what
    // the csv run before it wrote.
    EXPECT_EQ(piped.out, dir.read("out.txt"));
}

TEST(TableFormat, RefusesWhatItCannotFollowBeforeAnyFileIsOpened) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--format", "xml"}, "bad value for --format: \"xml\" (the form is legacy, csv or tsv)\r\n"},
        {{"--missing", "NA"}, "bad value for --missing: \"NA\" (it goes with --format csv or --format tsv)\r\n"},
        {{"--closing"}, "bad value for --closing: \"\" (it goes with --format csv or --format tsv)\r\n"},
        // The model reads the columns by their place: one field per column.
        {{"--stat", "mean,min,max=2"},
         "bad value for --stat: \"mean,min,max=2\" (several statistics of a column need --format csv or tsv)\r\n"},
        {{"--format", "csv", "--stat", "sum,count", "--format", "legacy"},
         "bad value for --stat: \"sum,count\" (several statistics of a column need --format csv or tsv)\r\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        dir.write("in.txt", named_table);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"in.txt", "out.txt", "2"});
        const run_result run = stepavg_test::run_stepavg(dir.path(), args);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, banner + c.message + usage + "Try 'stepavg --help' for the options.\r\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
    }
}

}  // namespace
}  // namespace stepavg_e2e
