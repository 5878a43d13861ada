// Inputs meant to break the reader: files without any data row, lines of
// 100 MB without a line end, binary garbage, and a header-row count far
// beyond the input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "hostile_support.hpp"

namespace stepavg_hostile {
namespace {

// One input in which the program must find no data row. The name becomes the test's name suffix,
// and the input is written to in.txt byte for byte, NUL bytes included.
struct no_data_case {
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the name in messages; without
    // it a failing parameter would appear as a dump of the object's raw bytes.
    friend void PrintTo(const no_data_case& c, std::ostream* os) { *os << c.name; }
    std::string input;
};

class InputWithoutDataRow : public ::testing::TestWithParam<no_data_case> {};

TEST_P(InputWithoutDataRow, EndsWithItsMessageExit1AndAnEmptyResult) {
    const no_data_case& c = GetParam();
    // Found and given layouts alike: the search for a data row runs always.
    const std::vector<std::vector<std::string>> argument_sets = {{"2"}, {"2", "0", "1"}};
    for (const auto& counts : argument_sets) {
        SCOPED_TRACE(counts.size() == 1 ? "layout found" : "layout given");
        // Each argument set gets its own folder, so an out.txt left by the first run cannot
        // satisfy the checks of the second.
        temp_dir dir;
        dir.write("in.txt", c.input);
        std::vector<std::string> args = {"in.txt", "out.txt"};
        args.insert(args.end(), counts.begin(), counts.end());
        const run_result run = checked_run(dir, args);
        EXPECT_EQ(run.out, banner + no_data_row);
        EXPECT_EQ(run.exit_code, 1);
        // The read gives an optional, so a missing out.txt fails here too: the file must exist and
        // be empty.
        EXPECT_EQ(dir.read("out.txt"), "");
    }
}

// Appends by size and not up to a NUL, so units with NUL bytes repeat whole. A count of 0 gives an
// empty string; "\r\n" 3000 times gives 6000 bytes.
std::string repeated(const std::string& unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// Literals are split behind \x1A and \0 because the escape would otherwise take in the digits of
// "2001" that follow. The string with a leading NUL needs its explicit length, since construction
// from a plain pointer would stop at that NUL.
const no_data_case no_data_cases[] = {
    {"only_end_of_file_bytes", std::string(1000, '\x1A')},
    {"end_of_file_byte_before_the_data", "\x1A"
                                         "2001 1 1 1 4\n2001 1 1 2 6\n"},
    {"only_carriage_returns", std::string(10000, '\r')},
    {"only_carriage_return_line_ends", repeated("\r\n", 3000)},
    {"only_blanks", std::string(10000, ' ')},
    {"only_white_space_of_every_kind", repeated(" \t\v\f\r\n", 1000)},
    {"only_nul_bytes", std::string(10000, '\0')},
    {"nul_bytes_before_each_number", repeated(std::string("\0"
                                                          "2001 1 1 1 4\n",
                                                          13),
                                              100)},
};
// The names in the table become parts of test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(HostileInput, InputWithoutDataRow, ::testing::ValuesIn(no_data_cases),
                         case_name<no_data_case>);

// Larger than the memory bound: small_memory_kib is 65536 KiB, which is 67,108,864 bytes. A
// program that held such a line whole would therefore exceed the bound.
constexpr std::size_t hundred_mb = 100U * 1000U * 1000U;

TEST(LineOf100Mb, AsTheOnlyHeaderLineEndsWithNoDataRowInBoundedMemory) {
    temp_dir dir;
    dir.write_repeated("in.txt", "", "x", hundred_mb, "");
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "24"});
    EXPECT_EQ(run.out, banner + no_data_row);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(dir.read("out.txt"), "");
    EXPECT_LT(run.peak_rss_kib, small_memory_kib);
}

TEST(LineOf100Mb, AsAHeaderLineIsCopiedWholeInBoundedMemory) {
    temp_dir dir;
    dir.write_repeated("in.txt", "", "x", hundred_mb, "\n2001 1 1 1 4\n2001 1 1 2 6\n");
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2"});
    EXPECT_EQ(run.out, banner + columns_line(1) + "." + ready);
    EXPECT_EQ(run.exit_code, 0);
    // The rows with values 4 and 6 give one record with the mean 5, dated like the second row. The
    // helper compares in chunks of about 1 MiB, so the test does not load the result whole either.
    EXPECT_TRUE(file_is_repeated(dir, "out.txt", "mean values (2 intervals) from in.txt : ", "x", hundred_mb,
                                 "\r\n2001\t1\t1\t2\t5\r\n0\t0\t0\t0\t5\r\n"));
    EXPECT_LT(run.peak_rss_kib, small_memory_kib);
}

// The first line read holds 1999 characters: the date and 994 values "1 ".
// Each row then reads 998 numbers (1996 characters) and drops the next 1999
// characters, all of them still on the one line, so every record is made of
// ones. Parsing 50 million numbers takes long in a sanitizer build, whose
// line is cut to 10 MB.
TEST(LineOf100Mb, AsADataRowGivesRecordsOfTheColumnsFoundInBoundedMemory) {
    // The date "2001 1 1 1 " takes 11 of the 1999 characters; the other 1988 hold 994 values of
    // two characters each.
    constexpr std::size_t columns = 994;
#ifdef STEPAVG_SANITIZED
    constexpr std::size_t line_size = hundred_mb / 10;
#else
    constexpr std::size_t line_size = hundred_mb;
#endif
    temp_dir dir;
    // The unit "1 " is two characters long, hence half of line_size as the count. The date comes
    // on top, so the line is 11 characters longer than line_size.
    dir.write_repeated("in.txt", "2001 1 1 1 ", "1 ", line_size / 2, "");
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "100"});
    EXPECT_EQ(run.exit_code, 0);
    const std::string head = banner + zero_headrows + columns_line(columns);
    ASSERT_EQ(run.out.substr(0, head.size()), head);
    // Head and closing text must not overlap in the output. Otherwise the unsigned subtraction for
    // the dots below would wrap around to a huge length.
    ASSERT_GE(run.out.size(), head.size() + ready.size());
    ASSERT_EQ(run.out.substr(run.out.size() - ready.size()), ready);
    const std::string dots = run.out.substr(head.size(), run.out.size() - head.size() - ready.size());
    EXPECT_EQ(dots.find_first_not_of('.'), std::string::npos);
    // Each row uses up 1996 + 1999 = 3995 characters and 100 rows make a record. 100,000,000
    // characters give about 250.3 records, so 250 or 251 dots pass; the shorter sanitizer line
    // gives about 25.
    const double records = static_cast<double>(line_size) / (1996 + 1999) / 100;
    EXPECT_NEAR(static_cast<double>(dots.size()), records, 1.0);

    std::string ones;
    for (std::size_t k = 0; k < columns; ++k) {
        ones += "\t1";
    }
    // The number of dots serves as the expected number of records, which ties the console text to
    // the file. The 2001 of the first row does not show, because a record carries the date of a
    // later row in its interval.
    EXPECT_TRUE(
        file_is_repeated(dir, "out.txt", "", "1\t1\t1\t1" + ones + "\r\n", dots.size(), "0\t0\t0\t0" + ones + "\r\n"));
    EXPECT_LT(run.peak_rss_kib, small_memory_kib);
}

// Deterministic pseudo-random bytes (splitmix64).
class byte_source {
public:
    // The same seed gives the same bytes on every platform, so a failure can be repeated from the
    // seed in its trace.
    explicit byte_source(std::uint64_t seed) : state_(seed) {}
    std::uint8_t next() {
        // The state advances on every call, and unsigned overflow is well defined here. The result
        // is the top byte of the mixed 64-bit value.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return static_cast<std::uint8_t>((z ^ (z >> 31)) >> 56);
    }

private:
    std::uint64_t state_;
};

enum class garbage_kind { any_byte, any_byte_but_end_of_file, number_like, well_formed_rows };

// Rows of a date and zero to six values (mostly three), with numbers of every form
// (signs, points, exponents, runs of hundreds of digits, values beyond the
// double range, missing markers), white space and line ends of every kind,
// and now and then a byte that no number may hold. A well-formed row holds
// three values on one line and no such byte.
void append_number_like_row(byte_source& source, std::string& bytes, bool well_formed) {
    // Entries are repeated to weight the draw: a single blank comes up about one time in three. No
    // entry holds a line feed, which keeps a well-formed row on one line.
    static const std::string separators[] = {" ", " ", " ", "  ", "\t", " \t ", "\v", "\f", "\r"};
    static const std::string line_ends[] = {"\n", "\n", "\r\n", "\r\n", " \n", "\n\n", "\r\r\n"};
    static const std::string specials[] = {"-9999", "-998", "-997.5", "1e999",      "-1e999",      "1e-999", ".5",
                                           "+.5e3", "5.",   "1e",     "2147483648", "-2147483649", "1.7e308"};
    // The NUL is built with a length because the literal "\0" would convert to an empty string.
    static const std::string strangers[] = {
        std::string(1, '\0'), "x", "-", ".", "inf", "nan", "#", "\xFF", "1,5", "0x1A"};
    const auto digits = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes += static_cast<char>('0' + source.next() % 10);
        }
    };
    // Now and then a row spread over two lines.
    const auto separator = [&] {
        // About one separator in 64 is a line feed. For well-formed rows the short circuit skips
        // that draw, so the same seed leads to a different byte sequence there.
        bytes += !well_formed && source.next() < 4 ? "\n" : separators[source.next() % std::size(separators)];
    };
    const auto stranger = [&] {
        // Two draws must both hit, 1 in 256 and then 16 in 256, so a strange byte or text is added
        // in about one call of 4096.
        if (!well_formed && source.next() == 0 && source.next() < 16) {
            bytes += strangers[source.next() % std::size(strangers)];
        }
    };
    for (int field = 0; field < 4; ++field) {
        stranger();
        if (source.next() < 4) {
            // Gives 1 to 511 digits, always an odd number (255 * 2 + 1 = 511), in about one date
            // field of 64; the others have 1 to 4 digits.
            digits(1 + source.next() * 2U);
        } else {
            digits(1 + source.next() % 4);
        }
        separator();
    }
    // Mostly three values, as the layout given to these runs says.
    const std::uint8_t values = well_formed || source.next() < 224 ? 3 : source.next() % 7;
    // Outside well-formed rows, about one row in eight draws its number of values from 0 to 6. At
    // 0 the loop is skipped and the row holds only its date.
    for (std::uint8_t value = 0; value < values; ++value) {
        stranger();
        // One byte decides the whole form of the value. For example, 51 gives a plus sign (50 to
        // 59), a point (divisible by 3) and an exponent "E+" (divisible by 17 and odd), as in
        // "+12.3E+4".
        const std::uint8_t choice = source.next();
        if (choice < 24) {
            bytes += specials[source.next() % std::size(specials)];
        } else {
            if (choice < 60) {
                bytes += choice < 50 ? '-' : '+';
            }
            digits(1 + source.next() % 5);
            if (choice % 3 == 0) {
                bytes += '.';
                // May add no digit at all, which leaves a number ending in its point.
                digits(source.next() % 4);
            }
            if (choice % 17 == 0) {
                bytes += choice % 2 == 0 ? "e-" : "E+";
                digits(1 + source.next() % 3);
            }
        }
        separator();
    }
    // The entry "\n\n" leaves an empty line behind a row, also a well-formed one. The caller does
    // not count it, so the expected number of dots relies on the reader passing over empty lines.
    bytes += line_ends[source.next() % std::size(line_ends)];
}

struct garbage_input {
    std::string bytes;
    std::size_t rows = 0;  // of a number-like input
};

// Stops at the first size not below the one asked for, so number-like input always ends with a
// complete row and may be somewhat longer. The same kind, seed and size give the same input.
garbage_input garbage(garbage_kind kind, std::uint64_t seed, std::size_t size) {
    byte_source source(seed);
    garbage_input input;
    std::string& bytes = input.bytes;
    bytes.reserve(size + 1024);
    while (bytes.size() < size) {
        switch (kind) {
        case garbage_kind::any_byte: bytes += static_cast<char>(source.next()); break;
        case garbage_kind::any_byte_but_end_of_file: {
            const std::uint8_t byte = source.next();
            // Byte 0x1A ends the input for the reader, and random bytes would hold one about every
            // 256 bytes. Turning it into a NUL lets the run get deeper into the garbage.
            bytes += byte == 0x1A ? '\0' : static_cast<char>(byte);
            break;
        }
        case garbage_kind::number_like:
        case garbage_kind::well_formed_rows:
            append_number_like_row(source, bytes, kind == garbage_kind::well_formed_rows);
            // Counts generated rows, not lines: a row spread over two lines counts once. The test
            // uses the count only for well-formed rows.
            ++input.rows;
            break;
        }
    }
    return input;
}

struct garbage_case {
    std::string name;
    friend void PrintTo(const garbage_case& c, std::ostream* os) { *os << c.name; }
    garbage_kind kind;
    std::string prefix;  // written before the garbage
    // Adds the arguments "0" and "3", for no header rows and three columns. The consistency check
    // is then stricter: every line of the result must be a record.
    bool header_rows_given_as_0;
};

class BinaryGarbage : public ::testing::TestWithParam<garbage_case> {};

TEST_P(BinaryGarbage, EndsNormallyOrWithoutDataRowWithConsistentOutput) {
    const garbage_case& c = GetParam();
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        temp_dir dir;
        const garbage_input input = garbage(c.kind, seed, 256U * 1024U);
        dir.write("in.txt", c.prefix + input.bytes);
        const std::vector<std::string> args = c.header_rows_given_as_0
                                                  ? std::vector<std::string>{"in.txt", "out.txt", "2", "0", "3"}
                                                  : std::vector<std::string>{"in.txt", "out.txt", "2"};
        const run_result run = checked_run(dir, args);
        const auto result = dir.read("out.txt");
        // Must come before the dereferences below; a missing result file ends the test here.
        ASSERT_TRUE(result.has_value());
        // A fatal assertion inside this helper returns only from the helper, so the loop goes on
        // with the remaining checks and seeds.
        expect_consistent_run(run, *result, c.header_rows_given_as_0);
        // The division rounds down: with an odd number of rows the last one fills no interval and
        // gets no dot, so 20001 rows give 10000 dots.
        if (c.kind == garbage_kind::well_formed_rows) {
            // Read to the end, across every block of the reader: one record
            // per two rows.
            EXPECT_EQ(run.out, banner + zero_headrows + columns_line(3) + std::string(input.rows / 2, '.') + ready);
        }
    }
}

// The date prefix makes the input start with a number, so the garbage behind it is met as values
// of a data row and not as header text.
const garbage_case garbage_cases[] = {
    {"any_byte", garbage_kind::any_byte, "", false},
    {"any_byte_but_end_of_file", garbage_kind::any_byte_but_end_of_file, "", false},
    {"any_byte_but_end_of_file_behind_a_date", garbage_kind::any_byte_but_end_of_file, "2001 1 1 1 ", false},
    {"number_like", garbage_kind::number_like, "", false},
    {"number_like_behind_a_date", garbage_kind::number_like, "2001 1 1 1 ", false},
    {"any_byte_with_layout_given", garbage_kind::any_byte_but_end_of_file, "2001 1 1 1 ", true},
    {"number_like_with_layout_given", garbage_kind::number_like, "2001 1 1 1 ", true},
    {"well_formed_rows_with_layout_given", garbage_kind::well_formed_rows, "", true},
};
INSTANTIATE_TEST_SUITE_P(HostileInput, BinaryGarbage, ::testing::ValuesIn(garbage_cases), case_name<garbage_case>);

// A first data row of 1999 characters without a blank or tab fills the
// line buffer: the column detection has nothing to take apart.
TEST(FirstDataRowWithoutSeparator, FillsTheLineBufferAndTheRunStaysConsistent) {
    // The lengths lie around the 1999 characters of one line read: far above it, exactly at it, at
    // it with the line feed counted (1998 + 1), and behind a header line with more numbers
    // following.
    const std::vector<std::string> inputs = {
        std::string(5000, '1') + "\n" + std::string(5000, '2') + "\n",
        std::string(1999, '7'),
        std::string(1998, '7') + "\n2001 1 1 1 4\n",
        "Head\n" + std::string(1999, '5') + " 1 2 3\n2001 1 1 1 4\n",
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i));
        temp_dir dir;
        dir.write("in.txt", inputs[i]);
        const run_result run = checked_run(dir, {"in.txt", "out.txt", "2"});
        const auto result = dir.read("out.txt");
        ASSERT_TRUE(result.has_value());
        expect_consistent_run(run, *result, false);
        // The consistency check also accepts exit code 1, the end without a data row; these inputs
        // must end normally.
        EXPECT_EQ(run.exit_code, 0);
    }
}

struct header_count_case {
    std::string name;
    friend void PrintTo(const header_count_case& c, std::ostream* os) { *os << c.name; }
    std::string input;
    std::string result;
};

class HeaderCountBeyondTheInput : public ::testing::TestWithParam<header_count_case> {};

// Two thousand million header rows asked for: the copy must stop at the end
// of the input, at once, and invent nothing.
TEST_P(HeaderCountBeyondTheInput, CopiesUpToTheEndOfTheInputOnly) {
    const header_count_case& c = GetParam();
    temp_dir dir;
    dir.write("in.txt", c.input);
    run_options limits = hostile_options();
    // Tighter than the usual 20 seconds, so that a run that keeps counting header rows after the
    // input has ended is more likely to be caught.
    limits.timeout = std::chrono::milliseconds(5000);
    const run_result run = checked_run(dir, {"in.txt", "out.txt", "2", "2000000000"}, limits);
    // One column is found from the data row, yet no dot follows: the header copy uses up every
    // row, so none is left to average.
    EXPECT_EQ(run.out, banner + columns_line(1) + ready);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.read("out.txt"), c.result);
}

// The first header line becomes part of the title, so the expected results go on with the second
// line. This must stay above the table, because objects at namespace scope are initialized in the
// order of their definition.
const std::string title_line = "mean values (2 intervals) from in.txt : Head\r\n";
// Without a line end the closing record joins the last copied line, so "2001 1 1 2 6" and "0"
// become "2001 1 1 2 60". The values of that record are 0 because no row was averaged, and the
// 10000 letters must be copied whole although they exceed one line read.
const header_count_case header_count_cases[] = {
    {"last_line_without_line_end", "Head\n2001 1 1 1 4\n2001 1 1 2 6",
     title_line + "2001 1 1 1 4\r\n2001 1 1 2 6" + "0\t0\t0\t0\t0\r\n"},
    {"end_of_file_byte_inside",
     "Head\n2001 1 1 1 4\n\x1A"
     "2001 1 1 2 6\n",
     title_line + "2001 1 1 1 4\r\n0\t0\t0\t0\t0\r\n"},
    {"long_last_line", "Head\n2001 1 1 1 4\n" + std::string(10000, 'z') + "\n",
     title_line + "2001 1 1 1 4\r\n" + std::string(10000, 'z') + "\r\n0\t0\t0\t0\t0\r\n"},
};
INSTANTIATE_TEST_SUITE_P(HostileInput, HeaderCountBeyondTheInput, ::testing::ValuesIn(header_count_cases),
                         case_name<header_count_case>);

}  // namespace
}  // namespace stepavg_hostile
