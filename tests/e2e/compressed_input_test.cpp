// A compressed in-file (gzip, zstd, xz, bzip2), told by its magic number whatever its name,
// gives byte for byte what the same table uncompressed gives; a damaged one is an error with
// the result emptied. The fixtures are made with the formats' own commands, where present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "support/run_binary.hpp"

namespace stepavg_e2e {
namespace {

bool command_present(const std::string& command) {
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// `plain` compressed by `command` (gzip, zstd, xz, bzip2) with `flags`, as one member.
std::string compressed(const std::string& command, const std::string& plain, const std::string& flags = "") {
    temp_dir work;
    work.write("plain", plain);
    const std::string line = command + " -c " + flags + " < '" + (work / "plain").string() + "' > '" +
                             (work / "packed").string() + "' 2>/dev/null";
    if (std::system(line.c_str()) != 0) throw std::runtime_error("cannot run " + line);
    return work.read("packed").value();
}

// The parts of `plain` between the cuts, each compressed as a member of its own, one after another.
std::string members(const std::string& command, const std::string& plain, const std::vector<std::size_t>& cuts) {
    std::string joined;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        joined += compressed(command, plain.substr(from, cut - from));
        from = cut;
    }
    return joined + compressed(command, plain.substr(from));
}

// Two days of hourly rows with CR LF line ends behind one header row.
std::string hourly_table() {
    std::string table = "Station data\r\n";
    for (int i = 1; i <= 48; ++i)
        table += "2001 1 " + std::to_string((i - 1) / 24 + 1) + " " + std::to_string((i - 1) % 24 + 1) + " " +
                 std::to_string(i) + ".25 " + std::to_string(2 * i) + "\r\n";
    return table;
}

const std::vector<std::string> formats = {"gzip", "zstd", "xz", "bzip2"};

// The magic number of each format, and some bytes behind it: all that a build without the
// format reads of an in-file in it.
std::string magic_number_and_more(const std::string& format) {
    const std::map<std::string, std::string> magic_numbers = {{"gzip", std::string("\x1f\x8b\x08", 3)},
                                                              {"zstd", "\x28\xb5\x2f\xfd"},
                                                              {"xz", std::string("\xfd\x37\x7a\x58\x5a\x00", 6)},
                                                              {"bzip2", "BZh9"}};
    return magic_numbers.at(format) + "2001 1 1 1 5\n";
}

// What a build without the format's library says of an in-file in it.
std::string built_without_message(const std::string& format) {
    return banner + "stepavg was built without " + format + " support\r\n";
}

// The formats that the program under test must read, where the environment variable
// STEPAVG_TEST_FORMATS names them (words separated by blanks; CI names those of each build,
// so that a build that has lost a library fails its cases instead of skipping them).
std::optional<std::vector<std::string>> formats_named_for_the_test() {
    const char* const named = std::getenv("STEPAVG_TEST_FORMATS");
    if (named == nullptr) return std::nullopt;
    std::istringstream words(named);
    return std::vector<std::string>(std::istream_iterator<std::string>(words), {});
}

// True when the program under test reads `format`: as STEPAVG_TEST_FORMATS says where it is
// set, otherwise as the program tells, by refusing a format that it was built without.
bool program_reads(const std::string& format) {
    if (const auto named = formats_named_for_the_test())
        return std::find(named->begin(), named->end(), format) != named->end();
    static std::map<std::string, bool> known;
    if (const auto found = known.find(format); found != known.end()) return found->second;
    temp_dir dir;
    dir.write("in", magic_number_and_more(format));
    const bool reads = stepavg_test::run_stepavg(dir.path(), {"in", "out", "2"}).out != built_without_message(format);
    known[format] = reads;
    return reads;
}

// True when the cases of `format` run: the program reads it, and the format's command is here
// to make the fixtures (a format that STEPAVG_TEST_FORMATS names must have it).
bool testable(const std::string& format) {
    if (!program_reads(format)) return false;
    if (command_present(format)) return true;
    if (formats_named_for_the_test())
        ADD_FAILURE() << "STEPAVG_TEST_FORMATS names " << format << ", but there is no " << format
                      << " command to make its fixtures";
    return false;
}

// The run of `args` on `bytes` as the in-file `args[0]` (standard input for "-"), and its result `args[1]`.
struct run_on {
    run_result run;
    std::optional<std::string> result;
};
run_on run_with_input(const std::string& bytes, const std::vector<std::string>& args) {
    temp_dir dir;
    run_options options;
    if (args[0] == "-") options.standard_input = bytes;
    else dir.write(args[0], bytes);
    run_on outcome;
    outcome.run = stepavg_test::run_stepavg(dir.path(), args, options);
    outcome.result = dir.read(args[1]);
    return outcome;
}

void expect_same_as_plain(const std::string& plain, const std::string& packed, const std::vector<std::string>& args) {
    const run_on expected = run_with_input(plain, args);
    const run_on actual = run_with_input(packed, args);
    ASSERT_EQ(expected.run.exit_code, 0) << expected.run.err;
    EXPECT_EQ(actual.run.exit_code, expected.run.exit_code) << actual.run.err;
    EXPECT_TRUE(same_bytes(actual.run.out, expected.run.out));
    EXPECT_TRUE(same_bytes(actual.result.value_or("<none>"), expected.result.value_or("<none>")));
}

struct member_case {
    std::string name;
    friend void PrintTo(const member_case& c, std::ostream* os) { *os << c.name; }
    std::string plain;
    // Where the plain bytes are cut into members; none: one member.
    std::vector<std::size_t> cuts;
};

std::size_t offset_of(const std::string& plain, const std::string& text, std::size_t shift = 0) {
    return plain.find(text) + shift;
}

std::vector<member_case> member_cases() {
    const std::string table = hourly_table();
    std::string with_end_of_file_byte = table;
    with_end_of_file_byte.insert(offset_of(table, "2001 1 2 1 "), "\x1A");
    return {
        {"one_member", table, {}},
        {"boundary_inside_a_line", table, {offset_of(table, "2001 1 1 5 ", 7)}},
        {"boundary_inside_a_cr_lf_pair", table, {offset_of(table, "\r\n2001 1 1 9 ", 1)}},
        {"empty_member", table, {offset_of(table, "2001 1 1 3 "), offset_of(table, "2001 1 1 3 ")}},
        {"empty_member_at_the_end", table, {table.size()}},
        {"end_of_file_byte_in_the_inflated_text", with_end_of_file_byte, {}},
    };
}

class CompressedInFile : public ::testing::TestWithParam<member_case> {};

TEST_P(CompressedInFile, GivesTheBytesOfTheUncompressedTableInEveryFormat) {
    const member_case& c = GetParam();
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        if (!testable(format)) continue;
        const std::string packed = members(format, c.plain, c.cuts);
        expect_same_as_plain(c.plain, packed, {"in.dat", "out.txt", "24"});
        expect_same_as_plain(c.plain, packed, {"-", "out.txt", "24", "--threads", "3"});
    }
}

INSTANTIATE_TEST_SUITE_P(Compressed, CompressedInFile, ::testing::ValuesIn(member_cases()),
                         [](const auto& named) { return named.param.name; });

// A table of several megabytes through the parallel reads of a stream, and one whose
// averaging stops early at a text, megabytes before the end: the inflating thread must then
// neither end the process nor keep it waiting.
TEST(CompressedInFile, LargeTableAndEarlyEndGiveTheBytesOfTheUncompressedTable) {
    if (!testable("gzip")) GTEST_SKIP() << "gzip is not installed, or this build does not read it";
    std::string large = "Station data\n";
    for (int i = 0; i < 400000; ++i)
        large += "2001 1 1 " + std::to_string(i % 24 + 1) + " " + std::to_string(i % 977) + ".5 -9999 3\n";
    const std::string packed = compressed("gzip", large, "-1");
    expect_same_as_plain(large, packed, {"in.dat", "out.txt", "24"});
    expect_same_as_plain(large, packed, {"-", "out.txt", "24"});

    std::string stopped = hourly_table() + "not a number\n" + large.substr(13);
    expect_same_as_plain(stopped, compressed("gzip", stopped, "-1"), {"in.dat", "out.txt", "24"});
}

struct damage_case {
    std::string name;
    friend void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }
    // The compressed bytes damaged.
    std::string (*damage)(std::string packed);
};

std::vector<damage_case> damage_cases() {
    return {
        {"cut_off", [](std::string packed) { return packed.substr(0, packed.size() - 3); }},
        {"cut_off_behind_the_magic_number", [](std::string packed) { return packed.substr(0, 6); }},
        {"damaged_in_the_middle",
         [](std::string packed) {
             packed[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x10);
             return packed;
         }},
        {"checksum_wrong",
         [](std::string packed) {
             // 8 bytes before the end: gzip's CRC-32; in the other formats the last block or
             // the index, which their checks cover.
             packed[packed.size() - 8] = static_cast<char>(packed[packed.size() - 8] ^ 0x01);
             return packed;
         }},
        {"trailing_garbage", [](std::string packed) { return packed + "2001 1 3 1 5 5\n"; }},
    };
}

class DamagedCompressedInFile : public ::testing::TestWithParam<damage_case> {};

TEST_P(DamagedCompressedInFile, IsAReadErrorWithTheResultEmptied) {
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        if (!testable(format)) continue;
        const std::string damaged = GetParam().damage(compressed(format, hourly_table()));
        for (const std::string& in_name : {std::string("in.dat"), std::string("-")}) {
            // The reason and where, in every run.
            const run_on plain = run_with_input(damaged, {in_name, "out.txt", "24"});
            EXPECT_EQ(plain.run.exit_code, 2);
            EXPECT_NE(plain.run.out.find("\r\nerror reading " + in_name + "\r\n"), std::string::npos) << plain.run.out;
            EXPECT_EQ(plain.result.value_or("<none>"), "");
            EXPECT_TRUE(plain.run.err.starts_with("stepavg: " + in_name + ": " + format + ": ")) << plain.run.err;
            EXPECT_NE(plain.run.err.find(", at compressed byte "), std::string::npos) << plain.run.err;

            const run_on strict = run_with_input(damaged, {in_name, "out.txt", "24", "--strict"});
            EXPECT_EQ(strict.run.exit_code, 2);
            EXPECT_EQ(strict.result.value_or("<none>"), "");
            EXPECT_TRUE(strict.run.err.starts_with(plain.run.err)) << strict.run.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compressed, DamagedCompressedInFile, ::testing::ValuesIn(damage_cases()),
                         [](const auto& named) { return named.param.name; });

// The example table of the source tree, as a user first tries it.
std::string example_table() {
    std::ifstream in(std::string(STEPAVG_EXAMPLES_DIR) + "/hourly.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str().empty()) throw std::runtime_error("cannot read the example table");
    return bytes.str();
}

// Cut off in the middle, the example table read from a pipe into a pipe: the records of the
// blocks complete before the cut stay (a pipe cannot call them back), and nothing follows them,
// neither the block that the end writes nor the closing record (a table's --closing row too),
// on one thread and on the threads of a stream.
TEST(CompressedInFile, CutOffWritesNothingBehindTheBlocksCompleteBeforeTheCut) {
    if (!testable("gzip")) GTEST_SKIP() << "gzip is not installed, or this build does not read it";
    const std::string table = example_table();
    const std::string packed = compressed("gzip", table);
    const std::string cut = packed.substr(0, packed.size() / 2);
    const std::vector<std::vector<std::string>> modes = {
        {"24"},
        {"day"},
        {"month", "--format", "csv", "--closing"},
        {"year", "--year-start", "10", "--stat", "max", "--format", "tsv", "--closing"},
    };
    for (const std::vector<std::string>& mode : modes) {
        for (const std::string in_name : {"in.gz", "-"}) {
            for (const std::string threads : {"1", "4"}) {
                std::vector<std::string> args = {in_name, "-"};
                args.insert(args.end(), mode.begin(), mode.end());
                args.insert(args.end(), {"--quiet", "--threads", threads});
                SCOPED_TRACE(in_name + " " + mode[0] + " on threads " + threads);
                const run_on whole = run_with_input(table, args);
                ASSERT_EQ(whole.run.exit_code, 0) << whole.run.err;
                const run_on cut_off = run_with_input(cut, args);
                EXPECT_EQ(cut_off.run.exit_code, 2);
                EXPECT_NE(cut_off.run.err.find("error reading " + in_name + "\r\n"), std::string::npos)
                    << cut_off.run.err;
                // The records of the whole table up to one before the cut, and no more.
                const std::string& written = cut_off.run.out;
                EXPECT_TRUE(whole.run.out.starts_with(written)) << written;
                EXPECT_TRUE(written.ends_with("\n"));
                EXPECT_LT(written.size(), whole.run.out.size());
            }
        }
    }
}

// The damage is told at the start of the member in which it was found, an offset that every
// library of a format tells alike: here the second member, whose check is wrong, in a plain run,
// a quiet one and one of a stream.
TEST(CompressedInFile, FaultIsToldInEveryRunAtTheStartOfItsMember) {
    const std::string table = hourly_table();
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        if (!testable(format)) continue;
        const std::string first = compressed(format, table.substr(0, 300));
        std::string second = compressed(format, table.substr(300));
        second[second.size() - 8] = static_cast<char>(second[second.size() - 8] ^ 0x01);
        const std::string place = ", at compressed byte " + std::to_string(first.size()) + "\r\n";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"in.dat", "out.txt", "24"},
              std::vector<std::string>{"in.dat", "out.txt", "24", "--quiet"},
              std::vector<std::string>{"-", "out.txt", "24", "--threads", "3"}}) {
            SCOPED_TRACE(args.back());
            const run_on run = run_with_input(first + second, args);
            EXPECT_EQ(run.run.exit_code, 2);
            EXPECT_EQ(run.result.value_or("<none>"), "");
            EXPECT_TRUE(run.run.err.starts_with("stepavg: " + args[0] + ": " + format + ": ")) << run.run.err;
            EXPECT_TRUE(run.run.err.ends_with(place)) << run.run.err;
            EXPECT_EQ(std::count(run.run.err.begin(), run.run.err.end(), '\n'), 1) << run.run.err;
        }
    }
}

// A year of hourly rows, some hundred kilobytes: several BGZF blocks.
std::string a_year_of_hourly_rows() {
    constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::string table = "Station data\r\n";
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= month_days[month - 1]; ++day)
            for (int hour = 1; hour <= 24; ++hour)
                table += "2001 " + std::to_string(month) + " " + std::to_string(day) + " " + std::to_string(hour) +
                         " " + std::to_string((day * hour) % 977) + ".5\r\n";
    return table;
}

// `hex` as bytes.
std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// A BGZF block whose size field is a byte short, then the end-of-file block: gzip reads it whole,
// as its member ends where its deflate data does, and so does the program.
TEST(CompressedInFile, BgzfBlockWhoseSizeIsAByteShortIsReadAsGzipReadsIt) {
    if (!program_reads("gzip")) GTEST_SKIP() << "this build does not read gzip";
    const std::string lying = from_hex(
        "1f8b08040000000000ff0600424302002d00cbe032323030543054305430543044708c148cb800ba1f8ed11c0000001f8b0804"
        "0000000000ff0600424302001b0003000000000000000000");
    const std::string plain = "h\n2001 1 1 1 1\n2001 1 1 2 2\n";
    for (const std::string threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        expect_same_as_plain(plain, lying, {"in.dat", "out.txt", "2", "--threads", threads});
        expect_same_as_plain(plain, lying, {"-", "out.txt", "2", "--threads", threads});
    }
}

// One BGZF block that holds "h", then hours 1 and 2 of a day, and the empty block that ends every
// BGZF file.
const std::string bgzf_block =
    from_hex("1f8b08040000000000ff0600424302002e00cbe032323030543054305430543044708c148cb800ba1f8ed11c000000");
const std::string bgzf_end_block = from_hex("1f8b08040000000000ff0600424302001b0003000000000000000000");

struct bgzf_end_case {
    std::string name;
    friend void PrintTo(const bgzf_end_case& c, std::ostream* os) { *os << c.name; }
    // The compressed in-file (empty: the case needs bgzip, which is not here), and the table it holds.
    std::string packed;
    std::string plain;
    bool end_block_missing;
};

std::vector<bgzf_end_case> bgzf_end_cases() {
    const std::string two_hours = "h\n2001 1 1 1 1\n2001 1 1 2 2\n";
    const std::string large = a_year_of_hourly_rows();
    const std::string blocks = command_present("bgzip") ? compressed("bgzip", large) : "";
    const std::string cut = blocks.empty() ? "" : blocks.substr(0, blocks.size() - bgzf_end_block.size());
    return {
        {"one_block_without_its_end_block", bgzf_block, two_hours, true},
        {"one_block_and_its_end_block", bgzf_block + bgzf_end_block, two_hours, false},
        {"cut_at_a_block_boundary", cut, large, true},
        {"whole", blocks, large, false},
        {"common_gzip_member", compressed("gzip", two_hours), two_hours, false},
    };
}

class BgzfEnd : public ::testing::TestWithParam<bgzf_end_case> {};

// A BGZF file without the block that ends it may have been cut at a block boundary, where nothing
// else shows it: a warning in every run, the model's own too, and a finding under --strict; the
// output and the result are those of the table that it holds, through a file or a pipe.
TEST_P(BgzfEnd, MissingEndBlockIsAWarningAndUnderStrictAFinding) {
    const bgzf_end_case& c = GetParam();
    if (!program_reads("gzip") || c.packed.empty()) GTEST_SKIP() << "bgzip is not installed, or no gzip here";
    for (const std::string in_name : {"in.dat", "-"}) {
        SCOPED_TRACE(in_name);
        const std::string said = "the BGZF file ends without its end-of-file block: it may have been cut off at a "
                                 "block boundary, and the result may lack rows\r\n";
        const std::string warning = c.end_block_missing ? "stepavg: warning: " + in_name + ": " + said : "";
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"2"}, std::vector<std::string>{"2", "--quiet", "--threads", "3"},
              std::vector<std::string>{"2", "--format", "csv"}}) {
            std::vector<std::string> args = {in_name, "out.txt"};
            args.insert(args.end(), options.begin(), options.end());
            expect_same_as_plain(c.plain, c.packed, args);
            EXPECT_EQ(run_with_input(c.packed, args).run.err, warning);
        }
        const run_on strict = run_with_input(c.packed, {in_name, "out.txt", "2", "--strict"});
        EXPECT_EQ(strict.run.exit_code, c.end_block_missing ? 4 : 0);
        EXPECT_EQ(strict.run.err, c.end_block_missing ? "stepavg: " + in_name + ": " + said : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Compressed, BgzfEnd, ::testing::ValuesIn(bgzf_end_cases()),
                         [](const auto& named) { return named.param.name; });

TEST(CompressedInFile, FrameWithAWindowAbove128MiBIsRefusedWithItsOwnMessage) {
    if (!testable("zstd")) GTEST_SKIP() << "zstd is not installed, or this build does not read it";
    // Through a pipe zstd does not know the size, and keeps the window it was asked for.
    const std::string packed = compressed("zstd", hourly_table(), "--long=28");
    const run_on run = run_with_input(packed, {"in.dat", "out.txt", "24", "--strict"});
    EXPECT_EQ(run.run.exit_code, 2);
    EXPECT_EQ(run.result.value_or("<none>"), "");
    EXPECT_TRUE(run.run.err.starts_with(
        "stepavg: in.dat: zstd: the frame asks for a window larger than 128 MiB, at compressed byte "))
        << run.run.err;
}

// A table of a few megabytes, enough for several pieces of members inflated apart.
std::string table_of_megabytes() {
    std::string large = "Station data\r\n";
    for (int i = 0; i < 120000; ++i)
        large += "2001 1 " + std::to_string(i / 24 % 28 + 1) + " " + std::to_string(i % 24 + 1) + " " +
                 std::to_string(i % 977) + ".5 -9999 " + std::to_string(i % 13) + "\r\n";
    return large;
}

// The runs of `packed` on one thread and on several, from a file and from standard input: the
// bytes of `plain` every time.
void expect_same_as_plain_on_any_threads(const std::string& plain, const std::string& packed) {
    for (const std::string threads : {"1", "4"}) {
        SCOPED_TRACE("threads " + threads);
        expect_same_as_plain(plain, packed, {"in.dat", "out.txt", "24", "--threads", threads});
        expect_same_as_plain(plain, packed, {"-", "out.txt", "24", "--threads", threads});
    }
}

// Cuts of `plain` every `step` bytes from `first` on.
std::vector<std::size_t> cuts_of(const std::string& plain, std::size_t first, std::size_t step) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = first; cut < plain.size(); cut += step) cuts.push_back(cut);
    return cuts;
}

// xz streams joined, with stream padding between them: blocks of 4 KiB that tell their sizes
// (CRC64, SHA-256, no check), and a stream of one block without sizes, as one-thread xz writes it.
std::string xz_streams_of(const std::string& plain) {
    const std::size_t third = plain.size() / 3;
    return compressed("xz", plain.substr(0, third), "-T2 --block-size=4KiB") + std::string(8, '\0') +
           compressed("xz", plain.substr(third, third), "-T2 --block-size=4KiB --check=sha256") +
           compressed("xz", plain.substr(2 * third, 5000), "-T1 --check=crc32") + std::string(4, '\0') +
           compressed("xz", plain.substr(2 * third + 5000), "-T2 --block-size=4KiB --check=none");
}

// Members are inflated on several threads at once, each apart from those before it: BGZF
// blocks, zstd frames (many small ones, made from a stream, with no size told), xz blocks, a
// BGZF file followed by a common gzip member, and the common gzip members of files joined by
// cat, whose starts are guessed.
TEST(CompressedInFile, MembersInflatedApartGiveTheBytesOfTheUncompressedTableOnAnyThreads) {
    const std::string plain = table_of_megabytes();
    if (testable("gzip")) {
        SCOPED_TRACE("gzip members");
        expect_same_as_plain_on_any_threads(plain, members("gzip", plain, cuts_of(plain, 5000, 150001)));
    }
    if (command_present("bgzip") && testable("gzip")) {
        SCOPED_TRACE("bgzf");
        const std::string blocks = compressed("bgzip", plain);
        expect_same_as_plain_on_any_threads(plain, blocks);
        const std::string tail = "2001 2 1 1 7 7 7\r\n2001 2 1 2 9 9 9\r\n";
        expect_same_as_plain_on_any_threads(plain + tail, blocks + compressed("gzip", tail));
    }
    if (testable("zstd")) {
        SCOPED_TRACE("zstd frames");
        expect_same_as_plain_on_any_threads(plain, members("zstd", plain, cuts_of(plain, 100000, 333333)));
    }
    if (testable("xz")) {
        SCOPED_TRACE("xz blocks");
        expect_same_as_plain_on_any_threads(plain, xz_streams_of(plain));
    }
}

// `text` with every `from` in it made `to`.
std::string renamed(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size())
        out.append(text, at, found - at).append(to);
    return out.append(text, at);
}

// A damaged member among members inflated apart is the same error, at the same compressed byte,
// on one thread and on several, and no result.
TEST(CompressedInFile, DamagedMemberAmongMembersInflatedApartIsTheSameErrorOnAnyThreads) {
    const std::string plain = table_of_megabytes();
    std::vector<std::pair<std::string, std::string>> damaged;
    if (command_present("bgzip") && testable("gzip")) {
        std::string blocks = compressed("bgzip", plain);
        // The CRC-32 of the first block, 8 bytes before its end; its size less one is at byte 16.
        const std::size_t first_block_end = (std::size_t{static_cast<unsigned char>(blocks[16])} |
                                             std::size_t{static_cast<unsigned char>(blocks[17])} << 8) +
                                            1;
        std::string wrong_check = blocks;
        wrong_check[first_block_end - 8] = static_cast<char>(wrong_check[first_block_end - 8] ^ 0x01);
        damaged.emplace_back("bgzf_checksum_wrong", wrong_check);
        std::string damaged_middle = blocks;
        damaged_middle[blocks.size() / 2] = static_cast<char>(damaged_middle[blocks.size() / 2] ^ 0x10);
        damaged.emplace_back("bgzf_damaged_in_the_middle", damaged_middle);
        damaged.emplace_back("bgzf_cut_off", blocks.substr(0, blocks.size() * 2 / 3));
    }
    if (testable("gzip")) {
        std::string joined = members("gzip", plain, cuts_of(plain, 5000, 150001));
        joined[joined.size() / 2] = static_cast<char>(joined[joined.size() / 2] ^ 0x10);
        damaged.emplace_back("gzip_member_damaged", joined);
    }
    if (testable("zstd")) {
        std::string frames = members("zstd", plain, {plain.size() / 3, plain.size() * 2 / 3});
        frames[frames.size() / 2] = static_cast<char>(frames[frames.size() / 2] ^ 0x10);
        damaged.emplace_back("zstd_frame_damaged", frames);
    }
    if (testable("xz")) {
        const std::string streams = xz_streams_of(plain);
        std::string block_damaged = streams;
        block_damaged[streams.size() / 2] = static_cast<char>(block_damaged[streams.size() / 2] ^ 0x10);
        damaged.emplace_back("xz_block_damaged_in_the_middle", block_damaged);
        damaged.emplace_back("xz_cut_off", streams.substr(0, streams.size() * 2 / 3));
        // The index of the first stream, in its last bytes before the footer, counts the blocks.
        const std::size_t first_end = streams.find(std::string(8, '\0') + "\xfd"
                                                                          "7zXZ");
        std::string index_damaged = streams;
        index_damaged[first_end - 14] = static_cast<char>(index_damaged[first_end - 14] ^ 0x01);
        damaged.emplace_back("xz_index_damaged", index_damaged);
    }
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        const run_on one = run_with_input(bytes, {"in.dat", "out.txt", "24", "--strict", "--threads", "1"});
        EXPECT_EQ(one.run.exit_code, 2);
        EXPECT_EQ(one.result.value_or("<none>"), "");
        EXPECT_NE(one.run.err.find(", at compressed byte "), std::string::npos) << one.run.err;
        for (const std::string& in_name : {std::string("in.dat"), std::string("-")}) {
            const run_on many = run_with_input(bytes, {in_name, "out.txt", "24", "--strict", "--threads", "4"});
            EXPECT_EQ(many.run.exit_code, 2);
            EXPECT_EQ(many.result.value_or("<none>"), "");
            const std::string expected = in_name == "-" ? renamed(one.run.err, "in.dat", "-") : one.run.err;
            EXPECT_EQ(many.run.err, expected);
        }
    }
}

// A build without a format's library refuses an in-file in it before any file is written,
// whatever follows the magic number.
TEST(CompressedInFile, FormatThatTheBuildLacksIsRefusedWithItsOwnMessage) {
    bool any_lacking = false;
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        if (program_reads(format)) continue;
        any_lacking = true;
        for (const std::string& in_name : {std::string("in.dat"), std::string("-")}) {
            const run_on run = run_with_input(magic_number_and_more(format), {in_name, "out.txt", "24", "--strict"});
            EXPECT_EQ(run.run.exit_code, 2);
            EXPECT_EQ(run.run.out, built_without_message(format));
            EXPECT_EQ(run.run.err, "");
            EXPECT_FALSE(run.result.has_value());
        }
    }
    if (!any_lacking) GTEST_SKIP() << "this build reads every format";
}

// A text that begins with a magic number ("BZh"): --decompress none reads it as it is.
TEST(DecompressOption, NoneReadsTheBytesAsTheyAre) {
    const std::string table = "BZh station\n2001 1 1 1 4\n2001 1 1 2 6\n";
    const run_on as_text = run_with_input(table, {"in.dat", "out.txt", "2", "--decompress", "none"});
    EXPECT_EQ(as_text.run.exit_code, 0);
    EXPECT_TRUE(same_bytes(as_text.result.value_or("<none>"),
                           title(2, "in.dat") + "BZh station\r\n2001\t1\t1\t2\t5\r\n0\t0\t0\t0\t5\r\n"));
    // Read as bzip2, it is damaged (the result emptied), or refused before any file is written
    // by a build without bzip2.
    const run_on automatic = run_with_input(table, {"in.dat", "out.txt", "2", "--decompress=auto"});
    EXPECT_EQ(automatic.run.exit_code, 2);
    if (automatic.run.out.find("stepavg was built without bzip2 support") != std::string::npos)
        EXPECT_FALSE(automatic.result.has_value());
    else EXPECT_EQ(automatic.result.value_or("<none>"), "");
}

TEST(DecompressOption, BadValueIsRejectedBeforeAnyFileIsOpened) {
    const run_on run = run_with_input("", {"in.dat", "out.txt", "2", "--decompress", "gzip"});
    EXPECT_EQ(run.run.exit_code, 1);
    EXPECT_EQ(run.run.out,
              banner + "bad value for --decompress: \"gzip\" (the way is auto or none)\r\n" + usage + try_help);
    EXPECT_FALSE(run.result.has_value());
}

}  // namespace
}  // namespace stepavg_e2e
