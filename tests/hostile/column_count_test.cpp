// Data-column counts that strain memory: rows of 10,000 values, a count of
// ten million given on the command line, and a count whose accumulators do
// not fit the address space the run is given.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hostile_support.hpp"

namespace stepavg_hostile {
namespace {

// Four rows of 10,000 values: row r holds k + r % 2 in column k.
std::string wide_rows() {
    std::string input;
    for (int row = 1; row <= 4; ++row) {
        input += "2001 1 1 ";
        input += std::to_string(row);
        for (int k = 1; k <= 10000; ++k) {
            input += ' ';
            input += std::to_string(k + row % 2);
        }
        input += "\n";
    }
    return input;
}

// The first line read is cut at 1999 characters, so the count found is what
// fits in them; every record then carries that many values.
TEST(RowOf10000Values, FoundCountIsWhatFitsInTheFirstLineReadAndRecordsAgree) {
    temp_dir dir;
    dir.write("in.txt", wide_rows());
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2"});
    const auto result = dir.read("out.txt");
    ASSERT_TRUE(result.has_value());
    expect_consistent_run(run, *result, true);
    EXPECT_EQ(run.exit_code, 0);
    // The first 1999 characters hold the date, the values 2 to 524 and the
    // cut value 52.
    EXPECT_EQ(run.out.substr(banner.size() + zero_headrows.size(), 14), "524 columns \r\n");
}

TEST(RowOf10000Values, GivenCountAveragesEveryColumn) {
    temp_dir dir;
    dir.write("in.txt", wide_rows());
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2", "0", "10000"});
    EXPECT_EQ(run.out, banner + zero_headrows + columns_line(10000) + ".." + ready);
    EXPECT_EQ(run.exit_code, 0);
    std::string means;
    for (int k = 1; k <= 10000; ++k) {
        means += '\t';
        means += std::to_string(k);
        means += ".5";
    }
    EXPECT_EQ(dir.read("out.txt"),
              "2001\t1\t1\t2" + means + "\r\n" + "2001\t1\t1\t4" + means + "\r\n" + "0\t0\t0\t0" + means + "\r\n");
}

// Ten million accumulators would take hundreds of megabytes if made up
// front; the values of a small table reach only the first few of them.
TEST(TenMillionColumnsGiven, ClosingRecordCarriesEveryColumnInBoundedMemory) {
    constexpr std::size_t columns = 10000000;
    temp_dir dir;
    dir.write("in.txt", "Head\n2001 1 1 1 4 5\n2001 1 1 2 6 7\n");
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2", "1", std::to_string(columns)});
    EXPECT_EQ(run.out, banner + columns_line(columns) + ready);
    EXPECT_EQ(run.exit_code, 0);
    // The first row takes every further number as its values and meets the
    // end of the input: no block is complete.
    EXPECT_TRUE(file_is_repeated(dir, "out.txt", "mean values (2 intervals) from in.txt : Head\r\n0\t0\t0\t0", "\t0",
                                 columns, "\r\n"));
    EXPECT_EQ(dir.read_range("out.txt", dir.size("out.txt") - 8, 8), "\t0\t0\t0\r\n");
    EXPECT_LT(run.peak_rss_kib, small_memory_kib);
}

// The exact sums of a wide table take their wide accumulators only where a value needs them:
// 200,000 columns of ordinary values stay within tens of megabytes, where accumulators held in
// every column took 300.
TEST(WideTableWithExactSums, KeepsItsMemoryNearThePlainRun) {
    constexpr int columns = 200000;
    std::string input;
    for (int row = 1; row <= 4; ++row) {
        input += "2001 1 1 " + std::to_string(row);
        for (int k = 0; k < columns; ++k) input += row % 2 == 0 ? " 1.5" : " 2";
        input += "\n";
    }
    temp_dir dir;
    dir.write("in.txt", input);
    const run_result run =
        checked_run(dir, {"--quiet", "--stat", "sum", "in.txt", "out.txt", "2", "0", std::to_string(columns)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string sums;
    std::string totals;
    for (int k = 0; k < columns; ++k) {
        sums += "\t3.5";
        totals += "\t7";
    }
    // Compared whole but not printed: the rows are megabytes long.
    EXPECT_TRUE(dir.read("out.txt") ==
                "2001\t1\t1\t2" + sums + "\r\n2001\t1\t1\t4" + sums + "\r\n0\t0\t0\t0" + totals + "\r\n");
#ifdef STEPAVG_SANITIZED
    // The sanitizer's shadow and red zones take about as much again.
    EXPECT_LT(run.peak_rss_kib, 4 * small_memory_kib);
#else
    EXPECT_LT(run.peak_rss_kib, 2 * small_memory_kib);
#endif
}

// Twenty million values in the first row make the program grow its
// accumulators to twenty million while the address space is limited to
// 256 MB: it must say so and end with exit code 3, not crash.
TEST(ColumnCountBeyondTheMemory, IsReportedWithExit3AndAnEmptyResult) {
#ifdef STEPAVG_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
    if (stepavg_test::program_runs_under_a_launcher()) {
        GTEST_SKIP() << "the address-space limit binds the emulator too, which at times cannot start under it";
    }
    constexpr std::size_t columns = 20000000;
    temp_dir dir;
    dir.write_repeated("in.txt", "2001 1 1 1", " 1", columns, "\n");
    run_options limits = hostile_options();
    limits.address_space = 256U * 1024U * 1024U;
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2", "0", std::to_string(columns)}, limits);
    EXPECT_EQ(run.out, banner + zero_headrows + columns_line(columns) + "not enough memory for " +
                           std::to_string(columns) + " data columns\r\n");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(dir.read("out.txt"), "");
#endif
}

// Eight threads on a table of 48 MB under address-space limits that leave
// room for some of their stacks, buffers and tasks but not for all: whatever
// runs out (a thread that does not start, a chunk, a task, a record), the run
// ends with the result of one thread, or says what memory ran short and ends
// with exit code 3 and an empty result; it never crashes.
TEST(ThreadsBeyondTheMemory, EndWithTheWholeResultOrExit3AndAnEmptyResult) {
#ifdef STEPAVG_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
    if (stepavg_test::program_runs_under_a_launcher()) {
        GTEST_SKIP() << "the address-space limit binds the emulator too, which at times cannot start under it";
    }
    temp_dir dir;
    dir.write_repeated("in.txt", "Head\n", "2001 1 1 1 1.5 -9999 3.25\n", 2000000, "");
    const std::vector<std::string> args = {"--threads", "8", "in.txt", "out.txt", "24"};
    ASSERT_EQ(checked_run(dir, args).exit_code, 0);
    const std::optional<std::string> whole = dir.read("out.txt");
    for (const rlim_t mib : {24U, 40U, 64U, 96U, 128U, 192U}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
        run_options limits = hostile_options();
        limits.address_space = mib * 1024 * 1024;
        const run_result run = checked_run(dir, args, limits);
        if (run.exit_code == 0) {
            EXPECT_EQ(dir.read("out.txt"), whole);
            continue;
        }
        EXPECT_EQ(run.exit_code, 3);
        // What ran short is named: the columns, the buffers of the reads, or those before them.
        EXPECT_TRUE(run.out.ends_with("not enough memory for 3 data columns\r\n") ||
                    run.out.ends_with("not enough memory for reading the rows of in.txt\r\n") ||
                    run.out.ends_with("not enough memory for reading in.txt\r\n"))
            << run.out;
        EXPECT_EQ(dir.read("out.txt"), "");
    }
#endif
}

}  // namespace
}  // namespace stepavg_hostile
