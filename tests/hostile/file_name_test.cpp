// File names the system refuses (longer than its limits, a path under a
// regular file) and a name long enough to overflow any fixed title buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "hostile_support.hpp"

#ifndef NAME_MAX
#define NAME_MAX 255
#endif
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

namespace stepavg_hostile {
namespace {

const std::string station_input = "Station data\n2001 1 1 1 4\n2001 1 1 2 6\n";

// "./" repeated: a path of `length` characters or more that names the
// folder it starts in.
std::string dot_slashes(std::size_t length) {
    std::string path;
    while (path.size() < length) {
        path += "./";
    }
    return path;
}

const std::string component_too_long(NAME_MAX + 1, 'n');
const std::string path_too_long = dot_slashes(PATH_MAX) + "in.txt";

struct refused_case {
    std::string name;
    friend void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    std::string refused;  // the name in the message
};

class RefusedFileName : public ::testing::TestWithParam<refused_case> {};

TEST_P(RefusedFileName, GivesErrorOpeningExit2AndTouchesNothing) {
    const refused_case& c = GetParam();
    if (stepavg_test::program_is_for_windows() && c.refused == path_too_long) {
        GTEST_SKIP() << "Windows takes out the ./ of a path before it applies a path limit of its own";
    }
    temp_dir dir;
    dir.write("in.txt", station_input);
    const run_result run = checked_run(dir, c.args);
    EXPECT_EQ(run.out, banner + "error opening " + c.refused + "\r\n");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
    EXPECT_EQ(dir.read("in.txt"), station_input);
}

const refused_case refused_cases[] = {
    {"in_file_name_longer_than_the_name_limit", {component_too_long, "out.txt", "2"}, component_too_long},
    {"out_file_name_longer_than_the_name_limit", {"in.txt", component_too_long, "2"}, component_too_long},
    {"in_file_path_longer_than_the_path_limit", {path_too_long, "out.txt", "2"}, path_too_long},
    {"out_file_path_longer_than_the_path_limit", {"in.txt", path_too_long, "2"}, path_too_long},
    {"in_file_under_a_regular_file", {"in.txt/x", "out.txt", "2"}, "in.txt/x"},
    {"in_file_with_slash_behind_a_regular_file", {"in.txt/", "out.txt", "2"}, "in.txt/"},
    {"out_file_under_a_regular_file", {"in.txt", "in.txt/x", "2"}, "in.txt/x"},
    {"out_file_under_a_regular_file_before_interval_check", {"in.txt", "in.txt/x", "1"}, "in.txt/x"},
};
INSTANTIATE_TEST_SUITE_P(FileNames, RefusedFileName, ::testing::ValuesIn(refused_cases), case_name<refused_case>);

// Names within the limits are used whole, also when the title they make is
// far longer than a line read.
TEST(FileNamesAtTheLimits, AreUsedWholeAndTheTitleIsWrittenWhole) {
    const std::vector<std::string> in_names = {
        std::string(NAME_MAX, 'i'),
        dot_slashes(PATH_MAX - 20) + "in.txt",
        dot_slashes(1000) + std::string(NAME_MAX, 'i'),
    };
    for (const std::string& in_name : in_names) {
        SCOPED_TRACE("in-file name of " + std::to_string(in_name.size()) + " characters");
        temp_dir dir;
        const std::string stored = in_name.substr(in_name.find_first_not_of("./"));
        dir.write(stored, station_input);
        const std::string out_name = std::string(NAME_MAX - 4, 'o') + ".txt";
        const run_result run = checked_run(dir, {in_name, out_name, "2"});
        EXPECT_EQ(run.out, banner + columns_line(1) + "." + ready);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(dir.read(out_name), "mean values (2 intervals) from " + in_name +
                                          " : Station data\r\n2001\t1\t1\t2\t5\r\n0\t0\t0\t0\t5\r\n");
    }
}

}  // namespace
}  // namespace stepavg_hostile
