// Memory on every kind of input: the text before the first data row of an input that cannot
// seek is held for its rewind only up to a bound, and a run under an address-space limit ends
// with its result or with the message of what ran short, exit code 3 and an empty result,
// whatever the input and the thread count; it never ends by an uncaught exception.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostile_support.hpp"
#include "support/compressed_fixtures.hpp"

namespace stepavg_hostile {
namespace {

using stepavg::testing::command_present;
using stepavg::testing::compressed;

constexpr std::size_t mib = std::size_t{1} << 20;

#ifdef STEPAVG_SANITIZED
// AddressSanitizer keeps freed blocks in quarantine and pads every block: a peak says nothing of
// the program's own memory.
constexpr bool peaks_tell_the_programs_memory = false;
#else
constexpr bool peaks_tell_the_programs_memory = true;
#endif

// The run took less than `kib` at its peak, where this build can tell.
void expect_peak_below(const run_result& run, long kib) {
    if (peaks_tell_the_programs_memory) {
        EXPECT_LT(run.peak_rss_kib, kib);
    }
}

// How the in-file reaches the program: a regular file or a pipe (standard input, or
// /dev/fd/N), of the table or of its gzip.
struct input_kind {
    std::string name;
    bool compressed = false;
    bool through_a_pipe = false;
};

void PrintTo(const input_kind& kind, std::ostream* out) { *out << kind.name; }

const std::vector<input_kind> input_kinds = {
    {"RegularFile", false, false},
    {"Pipe", false, true},
    {"GzipFile", true, false},
    {"GzipThroughAPipe", true, true},
};

// True when `command` (gzip, zstd) can make the fixtures and the program reads what it makes.
bool format_testable(const std::string& command) {
    if (!command_present(command)) return false;
    temp_dir dir;
    dir.write("in.packed", compressed(command, "h\n2001 1 1 1 1\n2001 1 1 2 3\n"));
    return stepavg_test::run_stepavg(dir.path(), {"in.packed", "out.txt", "2"}).exit_code == 0;
}

bool gzip_testable() {
    static const bool testable = format_testable("gzip");
    return testable;
}

// `table` as the in-file of `kind`, and the arguments that name it; out.txt holds an earlier
// result, so that a run that empties it shows.
[[maybe_unused]] std::vector<std::string> place_in_file(const temp_dir& dir, const input_kind& kind,
                                                        const std::string& table, run_options& options,
                                                        std::vector<std::string> rest) {
    const std::string bytes = kind.compressed ? compressed("gzip", table, "-1") : table;
    std::vector<std::string> args;
    if (kind.through_a_pipe) {
        options.standard_input = bytes;
        args.push_back("-");
    } else {
        dir.write("in.tab", bytes);
        args.push_back("in.tab");
    }
    dir.write("out.txt", "an earlier result\r\n");
    args.push_back("out.txt");
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// 24 MiB of header lines, then a few data rows: more than an input that cannot seek keeps.
std::string table_with_a_long_header() {
    const std::string line = "a header line of a station, as long as many of them are: 64 chars\n";
    std::string table;
    table.reserve(24 * mib + 4096);
    while (table.size() < 24 * mib) table += line;
    for (int hour = 1; hour <= 48; ++hour) table += "2001 1 1 " + std::to_string(hour) + " 1.5\n";
    return table;
}

class LongHeader : public ::testing::TestWithParam<input_kind> {};

// A file is rewound by a seek and copies its header whole; an input that cannot seek refuses
// the table at the bound, in bounded memory, with the result emptied. The stream comes through
// a pipe from a second process, so that this one holds none of its bytes when the program
// starts (they would count in its peak).
TEST_P(LongHeader, IsCopiedFromAFileAndRefusedBeyondTheBoundElsewhere) {
    const input_kind& kind = GetParam();
    if (kind.compressed && !gzip_testable()) GTEST_SKIP() << "gzip is not installed, or this build does not read it";
    if (kind.through_a_pipe && stepavg_test::program_is_for_windows())
        GTEST_SKIP() << "a Windows program opens no /dev/fd/N";
    temp_dir dir;
    dir.write("out.txt", "an earlier result\r\n");
    std::string bytes =
        kind.compressed ? compressed("gzip", table_with_a_long_header(), "-1") : table_with_a_long_header();
    if (!kind.through_a_pipe) {
        dir.write("in.tab", bytes);
        std::string().swap(bytes);
        const run_result run = checked_run(dir, {"in.tab", "out.txt", "24"});
        if (kind.compressed) {
            EXPECT_EQ(run.out, banner + "no data row within the first 16 MiB of in.tab: a pipe, standard input or a "
                                        "compressed in-file keeps no more to read its header rows again\r\n");
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(dir.size("out.txt"), 0U) << "the result is emptied";
        } else {
            EXPECT_EQ(run.exit_code, 0) << run.out;
            EXPECT_TRUE(run.out.ends_with(columns_line(1) + ".." + ready)) << run.out.substr(0, 200);
        }
        expect_peak_below(run, small_memory_kib);
        return;
    }
    constexpr int child_fd = 10;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    run_result run;
    {
        const stepavg_test::background_writer writer(ends[1], ends[0], bytes);
        ::close(ends[1]);
        std::string().swap(bytes);
        run = checked_run(dir, {"/dev/fd/10", "out.txt", "24"}, [&] {
            run_options options = hostile_options();
            options.inherited = stepavg_test::inherited_fd{ends[0], child_fd};
            return options;
        }());
        ::close(ends[0]);
    }
    EXPECT_EQ(run.out, banner + "no data row within the first 16 MiB of /dev/fd/10: a pipe, standard input or a "
                                "compressed in-file keeps no more to read its header rows again\r\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(dir.size("out.txt"), 0U) << "the result is emptied";
    expect_peak_below(run, small_memory_kib);
}

INSTANTIATE_TEST_SUITE_P(HostileInput, LongHeader, ::testing::ValuesIn(input_kinds), case_name<input_kind>);

class AddressSpaceLimit : public ::testing::TestWithParam<input_kind> {};

// Under limits from too small for anything to ample, each kind of input, on one thread and on
// sixteen: the whole result, the refusal of a long header, or the lack of memory said (what
// ran short, named with the in-file) with exit code 3 and the result emptied.
TEST_P(AddressSpaceLimit, EndsWithTheResultOrSaysWhatRanShortAndEmptiesIt) {
#ifdef STEPAVG_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
    if (stepavg_test::program_runs_under_a_launcher()) {
        GTEST_SKIP() << "the address-space limit binds the emulator too, which at times cannot start under it";
    }
    const input_kind& kind = GetParam();
    if (kind.compressed && !gzip_testable()) GTEST_SKIP() << "gzip is not installed, or this build does not read it";
    std::string table = "Head\n";
    for (int row = 0; row < 300000; ++row) table += "2001 1 1 1 1.5 -9999 3.25\n";
    const std::string header = table_with_a_long_header();
    for (const std::string& input : {table, header}) {
        for (const std::string threads : {"1", "16"}) {
            temp_dir dir;
            run_options options = hostile_options();
            const std::vector<std::string> args =
                place_in_file(dir, kind, input, options, {"--threads", threads, "24"});
            const run_result whole = checked_run(dir, args, options);
            ASSERT_TRUE(whole.exit_code == 0 || whole.exit_code == 1) << whole.out;
            const std::optional<std::string> whole_result = dir.read("out.txt");
            for (const rlim_t limit_mib : {16U, 24U, 32U, 48U, 64U, 96U}) {
                SCOPED_TRACE(std::to_string(limit_mib) + " MiB of address space, " + threads + " threads, " +
                             std::to_string(input.size()) + " bytes");
                dir.write("out.txt", "an earlier result\r\n");
                options.address_space = limit_mib * mib;
                const run_result run = checked_run(dir, args, options);
                if (run.exit_code == whole.exit_code && run.out == whole.out) {
                    EXPECT_TRUE(dir.read("out.txt") == whole_result) << "the whole result";
                    continue;
                }
                ASSERT_EQ(run.exit_code, 3) << run.out;
                EXPECT_TRUE(run.out.ends_with(" " + args[0] + "\r\n") || run.out.ends_with(" data columns\r\n"))
                    << run.out;
                EXPECT_NE(run.out.find("not enough memory for "), std::string::npos) << run.out;
                EXPECT_EQ(dir.size("out.txt"), 0U) << "the result is emptied";
            }
        }
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(HostileInput, AddressSpaceLimit, ::testing::ValuesIn(input_kinds), case_name<input_kind>);

// Members of every size, on sixteen threads, in at most 96 MiB: the frames held whole are at
// most a few megabytes, and a larger one is inflated in pieces; joined gzip members that a
// guess inflates far are held no longer than the pieces in flight.
struct large_members_case {
    std::string name;
    std::string command;
    std::size_t member_mib;
    int members;
};

void PrintTo(const large_members_case& c, std::ostream* out) { *out << c.name; }

class LargeMembers : public ::testing::TestWithParam<large_members_case> {};

TEST_P(LargeMembers, AreReadOnSixteenThreadsWithin96MiB) {
    const large_members_case& c = GetParam();
    if (!format_testable(c.command)) GTEST_SKIP() << c.command << " is not installed, or this build does not read it";
    const std::string row = "2001 1 1 1 1.5 -9999 3.25\n";
    std::string plain;
    plain.reserve(c.member_mib * mib + row.size());
    while (plain.size() + row.size() <= c.member_mib * mib) plain += row;
    const std::size_t rows = plain.size() / row.size();
    const std::string member = compressed(c.command, plain, "-1");
    std::string().swap(plain);
    std::string file = compressed(c.command, "Head\n");
    for (int k = 0; k < c.members; ++k) file += member;
    temp_dir dir;
    dir.write("in.packed", file);
    std::string().swap(file);
    const run_result run = checked_run(dir, {"--threads", "16", "in.packed", "out.txt", "24"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    const std::size_t records = rows * static_cast<std::size_t>(c.members) / 24;
    const std::string title = "mean values (24 intervals) from in.packed : Head\r\n";
    const std::string record = "2001\t1\t1\t1\t1.5\t-9999\t3.25\r\n";
    const std::string closing = "0\t0\t0\t0\t1.5\t0\t3.25\r\n";
    EXPECT_EQ(dir.size("out.txt"), title.size() + records * record.size() + closing.size())
        << "every record, then the closing one";
    EXPECT_EQ(dir.read_range("out.txt", dir.size("out.txt") - closing.size(), closing.size()), closing);
    expect_peak_below(run, 96 * 1024);
}

INSTANTIATE_TEST_SUITE_P(HostileInput, LargeMembers,
                         ::testing::Values(large_members_case{"ZstdFramesOf32MiB", "zstd", 32, 6},
                                           large_members_case{"ZstdFramesOf12MiB", "zstd", 12, 12},
                                           large_members_case{"GzipMembersOf190MiB", "gzip", 190, 3}),
                         case_name<large_members_case>);

// A median holds the values of its block: a block whose values pass 256 MiB ends the run, on
// one thread and on many alike, with exit code 3, the block and the columns named, the result
// emptied, and no more memory than the bound and a little.
TEST(BlockValues, BeyondTheirBoundEndTheRunInBoundedMemory) {
    temp_dir dir;
    std::string row = "2001 1 1 1";
    for (int k = 0; k < 64; ++k) row += " 1";
    // One value more than 256 MiB of doubles hold, in one block of rows.
    const std::size_t rows = (std::size_t{256} << 20) / sizeof(double) / 64 + 1;
    dir.write_repeated("in.txt", "Head\n", row + "\n", rows, "");
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        dir.write("out.txt", "an earlier result\r\n");
        const run_result run =
            checked_run(dir, {"--threads", threads, "--stat", "median", "in.txt", "out.txt", std::to_string(rows)});
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_TRUE(run.out.ends_with("not enough memory for the block ending 2001 1 1 1: its values for a median or a "
                                      "percentile are more than 256 MiB (columns 1-64)\r\n"))
            << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 200));
        EXPECT_EQ(dir.size("out.txt"), 0U) << "the result is emptied";
        expect_peak_below(run, (256 + 96) * 1024);
    }
}

// A run on sixteen threads takes little more address space than memory: under a limit of ten
// times what it holds, it gives the whole result every time, as one thread does.
TEST(SixteenThreads, NeedNoMoreAddressSpaceThanTenTimesTheirMemory) {
#ifdef STEPAVG_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
    if (stepavg_test::program_runs_under_a_launcher()) {
        GTEST_SKIP() << "the address-space limit binds the emulator too, which at times cannot start under it";
    }
    temp_dir dir;
    // 140 MB: a thread for every 8 MiB of rows, so that all sixteen start.
    dir.write_repeated("in.txt", "Head\n", "2001 1 1 1 1.5 -9999 3.25\n", 5400000, "");
    const std::vector<std::string> args = {"--threads", "16", "in.txt", "out.txt", "24"};
    const run_result free_run = checked_run(dir, args);
    ASSERT_EQ(free_run.exit_code, 0) << free_run.out;
    const std::optional<std::string> whole = dir.read("out.txt");
    run_options limits = hostile_options();
    limits.address_space = static_cast<rlim_t>(free_run.peak_rss_kib) * 1024 * 10;
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt) + " under " + std::to_string(*limits.address_space >> 20) +
                     " MiB of address space");
        const run_result run = checked_run(dir, args, limits);
        ASSERT_EQ(run.exit_code, 0) << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 120));
        EXPECT_TRUE(dir.read("out.txt") == whole) << "the whole result";
    }
#endif
}

}  // namespace
}  // namespace stepavg_hostile
