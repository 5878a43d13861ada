// File names used exactly as given, an out-file that is the in-file, an out-file
// that holds the bytes of an earlier run, and a result file that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

const std::string station_input = "Station data\n2001 1 1 1 4\n2001 1 1 2 6\n";
const std::string station_records = "Station data\r\n2001\t1\t1\t2\t5\r\n0\t0\t0\t0\t5\r\n";

struct name_case {
    std::string name;
    friend void PrintTo(const name_case& c, std::ostream* os) { *os << c.name; }
    std::string in_name;
    std::string out_name;
};

class FileNames : public ::testing::TestWithParam<name_case> {};

TEST_P(FileNames, AreUsedExactlyAsGiven) {
    const name_case& c = GetParam();
    if (stepavg_test::program_is_for_windows() &&
        !(stepavg_test::windows_can_name_a_file(c.in_name) && stepavg_test::windows_can_name_a_file(c.out_name))) {
        GTEST_SKIP() << "Windows cannot hold such a name";
    }
    temp_dir dir;
    dir.write(c.in_name, station_input);
    const run_result run = checked_run(dir, {c.in_name, c.out_name, "2"});
    EXPECT_EQ(run.out, normal_stdout(columns_line(1), 1));
    EXPECT_EQ(run.exit_code, 0);
    // A line end inside the name is written as CR LF like every other.
    EXPECT_EQ(dir.read(c.out_name), title(2, with_crlf(c.in_name)) + station_records);
    EXPECT_EQ(dir.read(c.in_name), station_input);
    EXPECT_EQ(dir.entries().size(), 2U);
}

const name_case name_cases[] = {
    {"blanks", "my data file.txt", "my result.txt"},
    {"percent_signs", "100%.txt", "50% done.txt"},
    {"format_directives", "%s%n%d.txt", "%n%s%x.txt"},
    {"shell_characters", "a\\b \"q\" 'x' *.txt", "$HOME;`x`|y.txt"},
    {"utf8", "\xC3\xA9t\xC3\xA9.txt", "r\xC3\xA9sultat.txt"},
    {"invalid_utf8",
     "\xFF\xFE"
     "raw.txt",
     "\x80"
     "out.txt"},
    {"leading_dash", "-in.txt", "-out.txt"},
    // "-" stands for a standard stream and "--" ends the options: files of those names are
    // named with their folder.
    {"lone_dashes", "./-", "./--"},
    {"line_end_in_name", "two\nlines.txt", "out.txt"},
    {"longer_than_99_characters", std::string(150, 'i'), std::string(200, 'o') + ".txt"},
};
INSTANTIATE_TEST_SUITE_P(FileHandling, FileNames, ::testing::ValuesIn(name_cases), case_name<name_case>);

struct same_file_case {
    std::string name;
    friend void PrintTo(const same_file_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
};

class OutFileIsTheInFile : public ::testing::TestWithParam<same_file_case> {};

TEST_P(OutFileIsTheInFile, IsRefusedAndTheInputKept) {
    const same_file_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", station_input);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("in.txt", dir / "sym.txt");
    std::filesystem::create_hard_link(dir / "in.txt", dir / "hard.txt");
    const run_result run = checked_run(dir, c.args);
    EXPECT_EQ(run.out, banner + "error opening " + c.args[1] + ": it is the in-file\r\n");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(dir.read("in.txt"), station_input);
    EXPECT_EQ(dir.entries().size(), 4U);
}

const same_file_case same_file_cases[] = {
    {"same_name", {"in.txt", "in.txt", "2"}},
    {"same_name_with_interval_count_below_2", {"in.txt", "in.txt", "1"}},
    {"dot_slash_out_file", {"in.txt", "./in.txt", "2"}},
    {"dot_slash_in_file", {"./in.txt", "in.txt", "2"}},
    {"through_a_folder_and_back", {"in.txt", "sub/../in.txt", "2"}},
    {"symbolic_link_as_out_file", {"in.txt", "sym.txt", "2"}},
    {"symbolic_link_as_in_file", {"sym.txt", "in.txt", "2"}},
    {"hard_link", {"in.txt", "hard.txt", "2", "1", "1"}},
};
INSTANTIATE_TEST_SUITE_P(FileHandling, OutFileIsTheInFile, ::testing::ValuesIn(same_file_cases),
                         case_name<same_file_case>);

// An out-file that holds the bytes of an earlier run is written over and cut
// where the result ends: none of its earlier bytes are left behind the result,
// whether they were more or fewer, on one thread or on several; and every
// other end of the run leaves it empty, as it leaves a new out-file.
struct earlier_bytes_case {
    std::string name;
    friend void PrintTo(const earlier_bytes_case& c, std::ostream* os) { *os << c.name; }
    std::size_t earlier_size;
    std::vector<std::string> args;
    int exit_code;
    bool result_kept;
};

const earlier_bytes_case earlier_bytes_cases[] = {
    {"MoreThanTheResult", std::size_t{3} << 20, {"in.txt", "out.txt", "2"}, 0, true},
    {"FewerThanTheResult", 3, {"in.txt", "out.txt", "2"}, 0, true},
    {"OnFourThreads", std::size_t{40} << 20, {"--threads", "4", "big.txt", "out.txt", "24"}, 0, true},
    // Known once the table is open: its one data column is the last.
    {"ColumnBeyondTheTable", std::size_t{3} << 20, {"--stat", "sum=2", "in.txt", "out.txt", "2"}, 1, false},
    {"IntervalCountBelowTwo", std::size_t{3} << 20, {"in.txt", "out.txt", "1"}, 0, false},
    {"NoDataRow", std::size_t{3} << 20, {"headers.txt", "out.txt", "2"}, 1, false},
};

// 30 MB of hourly rows: read on several threads, its result several megabytes.
std::string hourly_table(int days) {
    std::string table = "Station data\n";
    for (int day = 0; day < days; ++day) {
        for (int hour = 1; hour <= 24; ++hour) {
            table += "2001 1 " + std::to_string(day % 28 + 1) + " " + std::to_string(hour) + " " +
                     std::to_string(day % 97) + "." + std::to_string(hour % 10) + " -999 12.5 7\n";
        }
    }
    return table;
}

class ExistingOutFile : public ::testing::TestWithParam<earlier_bytes_case> {};

TEST_P(ExistingOutFile, HoldsTheResultAloneOrIsEmpty) {
    const earlier_bytes_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", station_input);
    dir.write("headers.txt", "Station data\nno row begins with a number\n");
    if (c.args[2] == "big.txt") dir.write("big.txt", hourly_table(40000));
    // The result of the same run into a new out-file.
    std::vector<std::string> fresh = c.args;
    std::replace(fresh.begin(), fresh.end(), std::string("out.txt"), std::string("fresh.txt"));
    const run_result expected = stepavg_test::run_stepavg(dir.path(), fresh);
    dir.write("out.txt", std::string(c.earlier_size, 'x'));

    const run_result run = stepavg_test::run_stepavg(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
    EXPECT_TRUE(same_bytes(dir.read("out.txt").value_or(""), dir.read("fresh.txt").value_or("")));
    EXPECT_EQ(dir.read("out.txt").value_or("").empty(), !c.result_kept);
    // The station table's result, as it has always read.
    if (c.result_kept && c.args[0] == "in.txt") {
        EXPECT_EQ(dir.read("out.txt"), title(2, "in.txt") + station_records);
    }
}

INSTANTIATE_TEST_SUITE_P(FileHandling, ExistingOutFile, ::testing::ValuesIn(earlier_bytes_cases),
                         case_name<earlier_bytes_case>);

// The new files of the runs in a folder, hidden beside the out-files: none is left
// once a run ends, however it ends.
std::vector<std::string> new_files_in(const temp_dir& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".stepavg-") != std::string::npos) found.push_back(name);
    }
    return found;
}

// A signal that ends a run in the middle, as it replaces an earlier result
// (Ctrl-C, kill, a reader of its console gone): until the end the out-file
// holds the earlier result untouched, and the signal leaves it empty, as every
// early end does, with no new file behind. The in-file is a FIFO that stays
// open, so that the run is still going when the signal comes, once more than a
// write buffer of its result has reached the new file.
class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, LeavesTheOutFileEmptyAndNoNewFile) {
    const int signal_number = GetParam();
    if (stepavg_test::program_is_for_windows()) {
        GTEST_SKIP() << "a Windows program is not interrupted by a signal";
    }
    temp_dir dir;
    const std::string table = hourly_table(8000);
    const std::string earlier(std::size_t{32} << 20, 'x');
    dir.write("out.txt", earlier);
    ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
    const background_writer writer(dir / "in.fifo", table, true);
    run_options options;
    options.interrupt_signal = signal_number;
    bool earlier_kept_meanwhile = false;
    options.interrupt_when = [&] {
        const std::vector<std::string> new_files = new_files_in(dir);
        if (new_files.size() != 1 || std::filesystem::file_size(dir / new_files[0]) <= (std::size_t{1} << 20))
            return false;
        earlier_kept_meanwhile = dir.read("out.txt") == earlier;
        return true;
    };
    const run_result run = stepavg_test::run_stepavg(dir.path(), {"in.fifo", "out.txt", "2"}, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 128 + signal_number);
    EXPECT_TRUE(earlier_kept_meanwhile);
    EXPECT_EQ(dir.read("out.txt"), "");
    EXPECT_EQ(new_files_in(dir), std::vector<std::string>{});
}

std::string signal_name(const ::testing::TestParamInfo<int>& param) {
    switch (param.param) {
    case SIGINT: return "Interrupt";
    case SIGTERM: return "Termination";
    default: return "BrokenPipe";
    }
}

INSTANTIATE_TEST_SUITE_P(ExistingOutFile, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGPIPE), signal_name);

// The result replaces the out-file as a whole: a symbolic link stays a link and
// its target takes the result, the earlier file's permission bits stay, another
// hard link of the earlier file keeps the earlier result, and no new file is left
// beside it.
TEST(ReplacedOutFile, KeepsLinksAndPermissionBits) {
    if (stepavg_test::program_is_for_windows()) {
        GTEST_SKIP() << "Windows has no permission bits, and links need rights of their own";
    }
    temp_dir dir;
    dir.write("in.txt", station_input);
    std::filesystem::create_directory(dir / "results");
    dir.write("results/daily.txt", "an earlier result\n");
    ASSERT_EQ(::chmod((dir / "results/daily.txt").c_str(), 0640), 0);
    std::filesystem::create_hard_link(dir / "results/daily.txt", dir / "kept.txt");
    std::filesystem::create_symlink("results/daily.txt", dir / "link.txt");

    const run_result run = checked_run(dir, {"in.txt", "link.txt", "2"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(dir.read("results/daily.txt"), title(2, "in.txt") + station_records);
    EXPECT_EQ(dir.read("kept.txt"), "an earlier result\n");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "results/daily.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(new_files_in(dir), std::vector<std::string>{});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "results"), {}), 1);
}

// A folder that takes no new file but holds a writable out-file: the out-file is
// emptied and written in place, as nothing else can be.
TEST(ReplacedOutFile, InAFolderThatTakesNoNewFileIsWrittenInPlace) {
    if (stepavg_test::program_is_for_windows() || ::geteuid() == 0) {
        GTEST_SKIP() << "the folder's rights hold only for a user without privileges, on POSIX systems";
    }
    temp_dir dir;
    dir.write("in.txt", station_input);
    std::filesystem::create_directory(dir / "locked");
    dir.write("locked/out.txt", std::string(std::size_t{1} << 20, 'x'));
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    const run_result run = checked_run(dir, {"in.txt", "locked/out.txt", "2"});
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0755), 0);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("locked/out.txt"), title(2, "in.txt") + station_records);
}

const bool have_dev_full = ::access("/dev/full", W_OK) == 0;

TEST(ResultFileWriteFailure, ReplacesReadyByErrorAndExits2) {
    if (!have_dev_full) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    temp_dir dir;
    dir.write("in.txt", station_input);
    const run_result run = checked_run(dir, {"in.txt", "/dev/full", "2"});
    EXPECT_EQ(run.out, banner + columns_line(1) + ".\r\nerror writing /dev/full\r\n");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(dir.read("in.txt"), station_input);
}

// The header alone is larger than any write buffer, so writes fail while the
// run goes on, not only when the file is closed.
TEST(ResultFileWriteFailure, IsReportedWhenItHappensBeforeTheClose) {
    if (!have_dev_full) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    std::string input;
    for (int i = 0; i < 4000; ++i) {
        input += std::string(1000, 'h') + "\n";
    }
    input += "2001 1 1 1 4\n2001 1 1 2 6\n";
    temp_dir dir;
    dir.write("in.txt", input);
    const run_result run = checked_run(dir, {"in.txt", "/dev/full", "2"});
    const std::string ending = "\r\nerror writing /dev/full\r\n";
    EXPECT_EQ(run.out.substr(0, banner.size()), banner);
    ASSERT_GE(run.out.size(), ending.size());
    EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
    EXPECT_EQ(run.out.find("ready"), std::string::npos);
    EXPECT_EQ(run.exit_code, 2);
}

// Reading the memory file of a process at offset 0 fails with an I/O error,
// which is not the end of the input.
TEST(InFileReadError, IsReportedWithExit2) {
    if (::access("/proc/self/mem", R_OK) != 0) {
        GTEST_SKIP() << "no /proc/self/mem on this system";
    }
    temp_dir dir;
    const run_result run = checked_run(dir, {"/proc/self/mem", "out.txt", "2"});
    EXPECT_EQ(run.out, banner + "\r\nerror reading /proc/self/mem\r\n");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(dir.read("out.txt"), "");
}

}  // namespace
}  // namespace stepavg_e2e
