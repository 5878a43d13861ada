// An in-file that cannot be rewound (a FIFO, or a pipe from a second process
// named /dev/fd/N) gives byte for byte what a regular file with the same
// bytes gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

constexpr int child_fd = 10;

struct table {
    std::string bytes;
    std::string result_without_title;  // the result file behind the title
    std::string expected_stdout;
};

// `days` days of hourly rows with two columns (the row number and twice it),
// averaged with the interval count 24.
table hourly_table(const std::string& header, int days) {
    table t;
    t.bytes = header;
    for (int i = 1; i <= 24 * days; ++i) {
        t.bytes += "2001 1 " + std::to_string((i - 1) / 24 + 1) + " " + std::to_string((i - 1) % 24 + 1) + " " +
                   std::to_string(i) + " " + std::to_string(2 * i) + "\n";
    }
    for (const char ch : header) {
        if (ch == '\n') {
            t.result_without_title += '\r';
        }
        t.result_without_title += ch;
    }
    // Day d holds the rows 24d-23 .. 24d: means 24d-11.5 and 48d-23.
    for (int d = 1; d <= days; ++d) {
        t.result_without_title += "2001\t1\t" + std::to_string(d) + "\t24\t" + std::to_string(24 * d - 12) + ".5\t" +
                                  std::to_string(48 * d - 23) + "\r\n";
    }
    const int last = 24 * days;
    t.result_without_title += "0\t0\t0\t0\t" + std::to_string(last / 2) + ".5\t" + std::to_string(last + 1) + "\r\n";
    t.expected_stdout = normal_stdout(columns_line(2), days);
    return t;
}

std::string long_header() {
    std::string header = "Station data\n";
    for (int j = 0; j < 600; ++j) {  // 600 lines of 2100 characters: more than 1 MiB
        header += std::string(2100, static_cast<char>('a' + j % 26)) + "\n";
    }
    return header + "last header line\n";
}

struct pipe_case {
    std::string name;
    friend void PrintTo(const pipe_case& c, std::ostream* os) { *os << c.name; }
    table input;
};

class UnseekableInFile : public ::testing::TestWithParam<pipe_case> {};

void expect_same_run(const run_result& actual, const run_result& regular) {
    EXPECT_TRUE(same_bytes(actual.out, regular.out));
    EXPECT_EQ(actual.exit_code, regular.exit_code);
}

TEST_P(UnseekableInFile, FifoGivesTheRegularFileResult) {
    const table& t = GetParam().input;
    temp_dir regular_dir;
    regular_dir.write("in.dat", t.bytes);
    const run_result regular = checked_run(regular_dir, {"in.dat", "out.txt", "24"});
    const std::string expected = title(24, "in.dat") + t.result_without_title;
    EXPECT_TRUE(same_bytes(regular.out, t.expected_stdout));
    EXPECT_EQ(regular.exit_code, 0);
    EXPECT_TRUE(same_bytes(regular_dir.read("out.txt").value_or("<none>"), expected));

    temp_dir fifo_dir;
    ASSERT_EQ(::mkfifo((fifo_dir / "in.dat").c_str(), 0600), 0);
    run_result fifo;
    {
        background_writer writer(fifo_dir / "in.dat", t.bytes);
        fifo = checked_run(fifo_dir, {"in.dat", "out.txt", "24"});
    }
    expect_same_run(fifo, regular);
    EXPECT_TRUE(same_bytes(fifo_dir.read("out.txt").value_or("<none>"), expected));
}

TEST_P(UnseekableInFile, PipeFromASecondProcessGivesTheRegularFileResult) {
    if (stepavg_test::program_is_for_windows()) {
        GTEST_SKIP() << "a Windows program opens no /dev/fd/N: a pipe reaches it as its standard input";
    }
    const table& t = GetParam().input;
    const std::string in_name = "/dev/fd/" + std::to_string(child_fd);
    const std::string expected = title(24, in_name) + t.result_without_title;

    // The same bytes as a regular file, reached through the same name.
    temp_dir regular_dir;
    regular_dir.write("in.dat", t.bytes);
    const int file_fd = ::open((regular_dir / "in.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file_fd, 0);
    const run_result regular = checked_run(regular_dir, {in_name, "out.txt", "24"}, inherited_fd{file_fd, child_fd});
    ::close(file_fd);
    EXPECT_TRUE(same_bytes(regular.out, t.expected_stdout));
    EXPECT_EQ(regular.exit_code, 0);
    EXPECT_TRUE(same_bytes(regular_dir.read("out.txt").value_or("<none>"), expected));

    temp_dir pipe_dir;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    run_result piped;
    {
        background_writer writer(ends[1], ends[0], t.bytes);
        ::close(ends[1]);
        piped = checked_run(pipe_dir, {in_name, "out.txt", "24"}, inherited_fd{ends[0], child_fd});
        ::close(ends[0]);
    }
    expect_same_run(piped, regular);
    EXPECT_TRUE(same_bytes(pipe_dir.read("out.txt").value_or("<none>"), expected));
}

// The only data row is the last line, without line end: layout detection
// reads the whole input.
table single_row_at_the_end() {
    return {"Title\n2001 1 1 1 4 8", "Title\r\n0\t0\t0\t0\t0\t0\r\n", normal_stdout(columns_line(2), 0)};
}

// Bytes behind an end-of-file byte are never read.
table bytes_behind_end_of_file_byte() {
    table t = hourly_table("Station data\n", 2);
    t.bytes += "\x1A"
               "2001 1 3 1 99 99\n2001 1 3 2 99 99\n";
    return t;
}

const pipe_case pipe_cases[] = {
    {"short_header", hourly_table("Station data\nsecond line\n", 2)},
    {"single_row_at_the_end", single_row_at_the_end()},
    {"bytes_behind_end_of_file_byte", bytes_behind_end_of_file_byte()},
    {"header_longer_than_1_mib", hourly_table(long_header(), 2)},
    {"data_longer_than_1_mib", hourly_table("Station data\n", 2500)},
};
INSTANTIATE_TEST_SUITE_P(PipeInput, UnseekableInFile, ::testing::ValuesIn(pipe_cases), case_name<pipe_case>);

}  // namespace
}  // namespace stepavg_e2e
