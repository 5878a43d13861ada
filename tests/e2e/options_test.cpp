// The options: help and version, unknown options that must never shift the file names,
// options wherever they stand and "--", --quiet, and "-" for the standard streams.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

#ifndef STEPAVG_VERSION
#error "STEPAVG_VERSION must name the version of the program"
#endif

namespace stepavg_e2e {
namespace {

// Starts the program on small tables in temporary folders and checks its exit code, both output
// streams and the files left behind. Most tests build a station_folder, start the program in it
// through run(), and then either compare the result with bytes worked out from these constants or
// ask untouched() whether nothing changed. The warning cases are a table of inputs fed to one
// parameterised test, which uses a bare temp_dir. Runs that share a folder overwrite the same
// out.txt, so a result needed later has to be read before the next run.
const std::string station_input = "Station data\n2001 1 1 1 4\n2001 1 1 2 6\n2001 1 1 3 8\n";
// With an interval of 2 the rows 4 and 6 form the one complete block: mean 5, dated by its last
// row, hour 2. The row with 8 is left over, so the closing record also shows 5 and not 6, the mean
// of all three.
const std::string station_records = "2001\t1\t1\t2\t5\r\n0\t0\t0\t0\t5\r\n";
// Differs from anything a run writes, so a result file that was emptied or rewritten can be told
// from one that was never opened for writing.
const std::string earlier_result = "earlier result\n";

// A folder with in.txt and an earlier out.txt.
struct station_folder {
    temp_dir dir;
    station_folder() {
        dir.write("in.txt", station_input);
        dir.write("out.txt", earlier_result);
    }
    // Comparing the list of entries also catches a stray new file. The comparison depends on
    // order, so entries() has to give in.txt before out.txt. A deleted file reads as an empty
    // optional, which equals no string and so counts as touched.
    bool untouched() const {
        return dir.read("in.txt") == station_input && dir.read("out.txt") == earlier_result &&
               dir.entries() == std::vector<std::string>{"in.txt", "out.txt"};
    }
};

run_result run(const station_folder& folder, const std::vector<std::string>& args, const run_options& how = {}) {
    return stepavg_test::run_stepavg(folder.dir.path(), args, how);
}

TEST(HelpAndVersion, PrintAndEndWith0AndTouchNoFile) {
    const std::string version_line = std::string("stepavg ") + STEPAVG_VERSION + "\r\n";
    // The longer cases carry a complete set of arguments that would otherwise start an averaging
    // run and replace out.txt, so they show that help and version win over the work.
    const struct {
        std::vector<std::string> args;
        bool help;
    } cases[] = {
        {{"--help"}, true},     {{"-h"}, true},  {{"in.txt", "out.txt", "24", "--help"}, true},
        {{"--version"}, false}, {{"-V"}, false}, {{"--quiet", "-V", "in.txt", "out.txt", "24"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A new folder for each case keeps a file changed by one case from failing the next.
        station_folder folder;
        const run_result result = run(folder, c.args);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, "");
        if (c.help) {
            EXPECT_TRUE(result.out.starts_with("usage: stepavg [options] <in-file> <out-file>")) << result.out;
            // Only these fragments are required, so the help text may be reworded around them; a
            // missing one is named in the failure.
            for (const char* named : {"--strict", "--quiet", "--version", "--help", "man stepavg", "  4  ",
                                      "at most 16", "as warnings", "median", "pN", "first, last", "the exact sum"})
                EXPECT_NE(result.out.find(named), std::string::npos) << named;
            EXPECT_EQ(result.out.find('\n'), result.out.find("\r\n") + 1) << "every line ends with CR LF";
        } else {
            EXPECT_EQ(result.out, version_line);
        }
        EXPECT_TRUE(folder.untouched());
    }
}

TEST(UnknownOption, PrintsUsageExits1BeforeAnyFileIsOpened) {
    // The field named is the option exactly as typed, with its "=yes" where it has one. In the
    // last case --thread is not accepted as short for --threads, and the --help behind it does not
    // turn the error into a help run.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--stirct", "in.txt", "out.txt", "24"}, "--stirct"},
        // Were it taken for a file name, in.txt would be the out-file and emptied.
        {{"in.txt", "--strict=yes", "out.txt", "24"}, "--strict=yes"},
        {{"in.txt", "out.txt", "24", "--thread", "--help"}, "--thread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        station_folder folder;
        const run_result result = run(folder, c.args);
        // The message is expected on standard output, between the banner and the usage, and the
        // comparison covers the whole output.
        EXPECT_EQ(result.out, banner + "unknown option " + c.named + "\r\n" + usage + try_help);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_TRUE(folder.untouched());
    }
}

TEST(Options, StandAnywhereAndDoubleDashEndsThem) {
    station_folder folder;
    // Holds the same bytes as in.txt, so the results of the two may differ only in the title,
    // which names the in-file.
    folder.dir.write("--in.txt", station_input);
    const run_result first = run(folder, {"--strict", "in.txt", "out.txt", "2"});
    // Has to be read here, because the next run writes out.txt again.
    const std::optional<std::string> first_result = folder.dir.read("out.txt");
    // Puts --strict between the file names and once more at the end: a repeated option is accepted
    // and the counts still land in their places.
    const run_result between = run(folder, {"in.txt", "--strict", "out.txt", "2", "--strict"});
    EXPECT_EQ(between.out, first.out);
    EXPECT_EQ(folder.dir.read("out.txt"), first_result);
    EXPECT_EQ(between.exit_code, 4);  // the third row is not used

    // Without "--" the name --in.txt would be taken for an option. --strict is absent here, so the
    // same left-over row ends with 0 instead of 4.
    const run_result dashed = run(folder, {"--", "--in.txt", "out.txt", "2"});
    EXPECT_EQ(dashed.out, first.out);
    EXPECT_EQ(dashed.exit_code, 0);
    EXPECT_EQ(folder.dir.read("out.txt"), title(2, "--in.txt") + "Station data\r\n" + station_records);
}

TEST(Quiet, PrintsOnlyErrorMessages) {
    const struct {
        std::vector<std::string> args;
        // The whole of standard output: error texts remain, but without the banner that comes
        // before them in a run without --quiet.
        std::string out;
        int exit_code;
    } cases[] = {
        {{"--quiet", "in.txt", "out.txt", "2"}, "", 0},
        {{"--quiet", "in.txt", "out.txt", "2", "0"}, "", 0},
        {{"--quiet", "missing.txt", "out.txt", "2"}, "error opening missing.txt\r\n", 2},
        {{"--quiet", "in.txt", "out.txt", "1"}, interval_rejected, 0},
        {{"--quiet", "in.txt"}, usage, 1},
        {{"--quiet", "--bogus", "in.txt", "out.txt", "2"}, "unknown option --bogus\r\n" + usage + try_help, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        station_folder folder;
        const run_result result = run(folder, c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_code, c.exit_code);
    }
    station_folder folder;
    // What this run prints is checked by the first case above; here only the result file matters,
    // which --quiet must not change.
    run(folder, {"--quiet", "in.txt", "out.txt", "2"});
    EXPECT_EQ(folder.dir.read("out.txt"), title(2, "in.txt") + "Station data\r\n" + station_records);
    // The line end that ends the line of the dots before an error has no line to end.
    folder.dir.write("cut.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10));
    // This file can be opened but not read to a proper end, so the message says "reading" where
    // missing.txt gives "opening"; both end with 2.
    const run_result cut = run(folder, {"--quiet", "cut.gz", "out.txt", "2"});
    EXPECT_EQ(cut.out, "error reading cut.gz\r\n");
    EXPECT_EQ(cut.exit_code, 2);
}

// A run that asks for anything new says what a user most often gets wrong, as warnings on
// standard error, and ends as it would without them (with --quiet too); the model's own run on
// the same table stays silent.
struct warning_case {
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the short name instead of the
    // bytes of the whole struct.
    friend void PrintTo(const warning_case& c, std::ostream* os) { *os << c.name; }
    std::string input;
    // May be empty when the interval itself is what is new, as with "Days".
    std::vector<std::string> options;
    std::vector<std::string> counts;  // after the two file names
    std::string warnings;             // standard error, its lines ending in LF here
};

class NewModeWarning : public ::testing::TestWithParam<warning_case> {};

TEST_P(NewModeWarning, IsPrintedAndLeavesTheExitCode) {
    const warning_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    // Both passes expect the same text: --quiet must not hold back warnings.
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args = c.options;
        if (quiet) args.push_back("--quiet");
        args.insert(args.end(), {"in.txt", "out.txt"});
        args.insert(args.end(), c.counts.begin(), c.counts.end());
        const run_result warned = stepavg_test::run_stepavg(dir.path(), args);
        EXPECT_EQ(warned.err, with_crlf(c.warnings)) << (quiet ? "quiet" : "");
        EXPECT_EQ(warned.exit_code, 0);
    }
    // Uses the same table with no options and the plain interval 2, so silence here shows that the
    // options or counts of the case brought the warnings on, not the table alone.
    const run_result plain = stepavg_test::run_stepavg(dir.path(), {"in.txt", "out.txt", "2"});
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.exit_code, 0);
}

// The row has 10 + 500 * 5 = 2510 characters, beyond the 1999 that are looked at. Those hold the
// date, 397 whole values (10 + 397 * 5 = 1995) and the 4 characters " 1.2" of one more, hence the
// 398 columns in the warning. It must stand before warning_cases, which copies it during
// initialisation in order of definition.
const std::string long_first_row = [] {
    std::string row = "2001 1 1 1";
    for (int k = 0; k < 500; ++k) row += " 1.25";
    return row + "\n";
}();

const warning_case warning_cases[] = {
    {"text_in_a_column",
     "Station\n2001 1 1 1 4\n2001 1 1 2 NA\n2001 1 1 3 8\n",
     {"--format", "csv"},
     {"2"},
     "stepavg: warning: in.txt:3: the averaging stopped at \"NA\", which is not a number; 2 lines not read\n"
     "stepavg: warning: in.txt:2: no complete block: 1 row read, fewer than the 2 of one interval; the closing "
     "record shows 0 for every column\n"},
    {"header_count_the_input_does_not_show",
     "Station\nyear month day hour q\n2001 1 1 1 4\n2001 1 1 2 6\n",
     {"--stat", "sum"},
     {"2", "1"},
     "stepavg: warning: in.txt:3: the header-row count 1 was given, but the input shows 2 header rows: 1 header "
     "line is read as data\n"
     "stepavg: warning: in.txt:2: the averaging stopped at \"year\", which is not a number; 3 lines not read\n"
     "stepavg: warning: in.txt:2: no complete block: 0 rows read, fewer than the 2 of one interval; the closing "
     "record shows 0 for every column\n"},
    {"byte_order_mark",
     "\xEF\xBB\xBF"
     "2001 1 1 1 4\n2001 1 1 2 6\n2001 1 1 3 8\n",
     {"--min-valid", "1"},
     {"2"},
     "stepavg: warning: in.txt:1: the input begins with a UTF-8 byte-order mark, which is read as text (a first line "
     "of data behind it counts as a header row)\n"},
    {"first_row_longer_than_a_read",
     "Station\n" + long_first_row + long_first_row,
     {"--format", "tsv"},
     {"2"},
     "stepavg: warning: in.txt:2: the first data row is longer than 1999 characters: the 398 columns counted cover "
     "only its first 1999; give the column count as fifth argument\n"
     "stepavg: warning: in.txt:2: a row has more fields than its 398 values; the rest of its line was ignored, 2 "
     "times\n"},
    {"day_covered_in_part",
     "Station\n2001 1 1 23 4\n2001 1 1 24 6\n2001 1 2 1 8\n2001 1 2 2 8\n",
     {},
     {"Days"},
     "stepavg: warning: in.txt:2: the block dated 2001 1 1 24 has 2 rows, fewer than the 24 that its day holds at "
     "the table's time step, 2 times\n"},
};
INSTANTIATE_TEST_SUITE_P(Warnings, NewModeWarning, ::testing::ValuesIn(warning_cases), case_name<warning_case>);

TEST(StandardStreams, GiveTheBytesOfTheFileForm) {
    station_folder folder;
    const run_result file_form = run(folder, {"in.txt", "out.txt", "2"});
    const std::string file_result = *folder.dir.read("out.txt");

    run_options fed;
    fed.standard_input = station_input;
    // Writes to a name of its own, so that piped.txt is still there to compare with the run that
    // uses "-" twice.
    const run_result from_input = run(folder, {"-", "piped.txt", "2"}, fed);
    EXPECT_EQ(from_input.out, file_form.out);
    EXPECT_EQ(from_input.exit_code, 0);
    // The title names the in-file as given.
    EXPECT_EQ(folder.dir.read("piped.txt"), title(2, "-") + "Station data\r\n" + station_records);

    // With the result on standard output, the text normally printed there moves to standard error,
    // so the two never mix.
    const run_result to_output = run(folder, {"in.txt", "-", "2"});
    EXPECT_EQ(to_output.out, file_result);
    EXPECT_EQ(to_output.err, file_form.out);
    EXPECT_EQ(to_output.exit_code, 0);

    const run_result both = run(folder, {"--strict", "--quiet", "-", "-", "2"}, fed);
    EXPECT_EQ(both.out, *folder.dir.read("piped.txt"));
    EXPECT_EQ(both.err, "stepavg: -:4: 1 row after the last complete block not used\r\n");
    EXPECT_EQ(both.exit_code, 4);

    // Standard output must stay empty on failure, or a program reading the result would take the
    // error text for data.
    const run_result failed = run(folder, {"missing.txt", "-", "2"});
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, banner + "error opening missing.txt\r\n");
    EXPECT_EQ(failed.exit_code, 2);
}

TEST(FailedWrite, EmptiesTheResultFile) {
    if (stepavg_test::program_is_for_windows()) {
        GTEST_SKIP()
            << "a file-size limit of a process is POSIX's: Windows has none, and Wine's server is held by it too";
    }
    station_folder folder;
    std::string table = "Station data\n";
    // 20000 rows in blocks of 2 give 10000 records of at least 16 bytes, about 160000 bytes, well
    // over the limit of 65536 set below. A much smaller table would fit and no write would fail.
    for (int row = 0; row < 20000; ++row) {
        table += "2001 1 1 ";
        table += std::to_string(row % 24);
        table += " 1.5\n";
    }
    folder.dir.write("big.txt", table);
    // A shell leaves SIGXFSZ at its default disposition, which would end the program at the
    // limit with the result cut: the program ignores it itself.
    for (const bool signal_ignored : {true, false}) {
        for (const bool strict : {true, false}) {
            SCOPED_TRACE(std::string(signal_ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default") +
                         (strict ? ", --strict" : ""));
            run_options limited;
            limited.file_size = 64 * 1024;
            limited.file_size_signal_ignored = signal_ignored;
            std::vector<std::string> args = {"big.txt", "out.txt", "2"};
            if (strict) args.insert(args.begin(), "--strict");
            const run_result result = run(folder, args, limited);
            EXPECT_TRUE(result.out.ends_with("\r\nerror writing out.txt\r\n")) << result.out;
            // The system's reason appears only with --strict; without it standard error stays
            // empty, while the message on standard output and the exit code are the same.
            if (strict) EXPECT_TRUE(result.err.starts_with("stepavg: out.txt: File too large\r\n")) << result.err;
            else EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.exit_code, 2);
            // An empty string, not an empty optional: the file still exists, but holds neither the
            // earlier result nor a cut new one.
            EXPECT_EQ(folder.dir.read("out.txt"), "");
        }
    }
}

}  // namespace
}  // namespace stepavg_e2e
