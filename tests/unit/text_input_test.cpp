#include "reading/text_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "reading/line_end_count.hpp"

namespace {

using stepavg::block_reader;
using stepavg::input_source;
using stepavg::read_status;
using stepavg::text_input;
using stepavg::testing::file_with;
using stepavg::testing::pipe_with;

// Block sizes from one byte up, so that every line end and every number straddles blocks.
const std::size_t block_sizes[] = {1, 2, 3, 7, text_input::default_block_size};

// Reads until read_line returns false, so the result also shows that no empty line is delivered at
// the end of the input. A line longer than the limit appears as several entries.
std::vector<std::string> all_lines(text_input& input) {
    std::vector<std::string> lines;
    std::string line;
    while (input.read_line(line)) lines.push_back(line);
    return lines;
}

// The count goes by stripes of bytes whose lanes hold at most 255 line ends each: ranges that
// end inside a stripe, right at its end and past the last stripe a lane can hold, with line
// ends dense enough to fill a lane, each start of the range in turn.
TEST(LineEndCount, CountsEveryLineFeedOfAnyRange) {
    std::string bytes(64 * 256 * 2 + 100, 'x');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (k % 3 == 0 || k % 64 == 5) bytes[k] = '\n';
        else if (k % 7 == 0) bytes[k] = '\r';
    }
    const std::size_t lengths[] = {0, 1, 63, 64, 65, 127, 128, 64 * 255 - 1, 64 * 255, 64 * 255 + 1, 64 * 256 + 63};
    for (const std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{63}}) {
        for (const std::size_t length : lengths) {
            const char* const from = bytes.data() + start;
            EXPECT_EQ(stepavg::count_line_ends(from, from + length), std::count(from, from + length, '\n'))
                << start << " " << length;
        }
    }
    EXPECT_EQ(stepavg::count_line_ends(bytes.data(), bytes.data() + bytes.size()),
              std::count(bytes.begin(), bytes.end(), '\n'));
}

// The expected lines keep their line end as a single LF, and a last line without one comes without
// it. The case with a null character gives its length, because a string built from the literal
// alone would stop at the null.
TEST(TextInput, ReadsLinesInTextMode) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\nc", {"a\n", "b\n", "c"}},
        {"a\rb\r\r\n", {"a\rb\r\n"}},  // a CR without LF is an ordinary character
        {"x\r", {"x\r"}},
        {"a\nb\x1a"
         "c\nd\n",
         {"a\n", "b"}},  // 0x1A ends the input
        {"\x1a"
         "abc",
         {}},
        {"", {}},
        {"\n\n", {"\n", "\n"}},
        {std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
    };
    for (const auto& c : cases) {
        for (std::size_t block_size : block_sizes) {
            auto fd = file_with(c.bytes);
            text_input input(fd.get(), true, block_size);
            EXPECT_EQ(all_lines(input), c.lines) << "block size " << block_size;
        }
    }
}

TEST(TextInput, DeliversLongLinesInPiecesOf1999Characters) {
    const std::string long_line(1999, 'x');
    for (std::size_t block_size : block_sizes) {
        auto fd = file_with(long_line + "\r\n" + long_line + "yz\n");
        text_input input(fd.get(), true, block_size);
        // A line of exactly 1999 characters and its line end give two pieces, the second the line end alone;
        // CR LF counts as one character.
        EXPECT_EQ(all_lines(input), (std::vector<std::string>{long_line, "\n", long_line, "yz\n"}));
    }
    // The 1998 characters and the CR LF, counted as one, make exactly 1999, so the line still
    // comes in one piece.
    auto fd = file_with(std::string(1998, 'x') + "\r\n");
    text_input input(fd.get(), true, 5);
    EXPECT_EQ(all_lines(input), (std::vector<std::string>{std::string(1998, 'x') + "\n"}));
}

// Reading "b" has to look for a line end and meets the end of the file, which turns the indicator
// on; rewinding turns it off again. After "a\n" the line is complete at its LF, so only the next
// read, which delivers nothing, finds the end.
TEST(TextInput, TurnsTheEndIndicatorOnOnlyWhenAReadMetTheEnd) {
    auto fd = file_with("a\nb");
    text_input input(fd.get(), true);
    std::string line;
    ASSERT_TRUE(input.read_line(line));
    EXPECT_FALSE(input.end_of_input());
    ASSERT_TRUE(input.read_line(line));
    EXPECT_TRUE(input.end_of_input());
    ASSERT_TRUE(input.rewind());
    EXPECT_FALSE(input.end_of_input());

    auto ends_with_line_end = file_with("a\n");
    text_input second(ends_with_line_end.get(), true);
    ASSERT_TRUE(second.read_line(line));
    EXPECT_FALSE(second.end_of_input());
    EXPECT_FALSE(second.read_line(line));
    EXPECT_TRUE(second.end_of_input());
}

struct token {
    read_status status;
    double value;
};

// The read that stored nothing is kept as the last token, so a test can see why the numbers
// stopped. The limit of 20 ends the loop even if the reader went on reporting stored numbers.
std::vector<token> all_numbers(text_input& input) {
    std::vector<token> tokens;
    for (int i = 0; i < 20; ++i) {
        double value = -1.0;
        const read_status status = input.read_number(value);
        tokens.push_back({status, value});
        if (status != read_status::stored) break;
    }
    return tokens;
}

TEST(TextInput, ReadsNumbersAcrossBlocksAndLineEnds) {
    for (std::size_t block_size : block_sizes) {
        auto fd = file_with(" 12.5\r\n\r\n-3e2 1e 4 0x1A");
        text_input input(fd.get(), true, block_size);
        const auto tokens = all_numbers(input);
        // Five numbers stored and the failed read that follows them. Blanks and line ends before a
        // number are skipped alike, the empty line included. The text ends in the four characters
        // "0x1A", not in the byte of that value, so it does not end the input early.
        ASSERT_EQ(tokens.size(), 6u) << "block size " << block_size;
        EXPECT_EQ(tokens[0].value, 12.5);
        EXPECT_EQ(tokens[1].value, -300.0);
        EXPECT_EQ(tokens[2].value, 1.0);  // "1e" reads 1 and takes the e
        EXPECT_EQ(tokens[3].value, 4.0);
        EXPECT_EQ(tokens[4].value, 0.0);
        EXPECT_EQ(tokens[5].status, read_status::failed);  // "x1A" stays unread
        std::string rest;
        ASSERT_TRUE(input.read_line(rest));
        EXPECT_EQ(rest, "x1A");
    }
}

// With only blanks left the read reports the end, while a character that cannot belong to a number
// reports a failure.
TEST(TextInput, ReportsTheEndAndAFailedReadApart) {
    auto fd = file_with("5 \n ");
    text_input input(fd.get(), true, 2);
    double value = 0.0;
    EXPECT_EQ(input.read_number(value), read_status::stored);
    EXPECT_EQ(input.read_number(value), read_status::ended);
    EXPECT_EQ(value, 5.0);  // a number that was not stored leaves its target unchanged

    auto sign_then_letter = file_with("-x");
    text_input second(sign_then_letter.get(), true);
    std::int32_t integer = 7;
    EXPECT_EQ(second.read_integer(integer), read_status::failed);
    EXPECT_EQ(integer, 7);
    std::string rest;
    ASSERT_TRUE(second.read_line(rest));
    EXPECT_EQ(rest, "x");  // the sign was taken and lost
}

// Three million ones are about 1.11e2999999, far beyond a double, and the exponent brings them
// down to about 1.11e9. The value is therefore right only if the count of digits and the exponent
// are combined before the result is judged too large.
TEST(TextInput, ReadsAVeryLongNumberInBoundedMemory) {
    const std::string digits = "2001 " + std::string(3'000'000, '1') + "e-2999990\n";
    auto fd = file_with(digits);
    text_input input(fd.get(), true);
    std::int32_t year = 0;
    double value = 0.0;
    ASSERT_EQ(input.read_integer(year), read_status::stored);
    ASSERT_EQ(input.read_number(value), read_status::stored);
    EXPECT_DOUBLE_EQ(value, 1111111111.1111111);
}

TEST(TextInput, RewindsAPipeFromTheBytesItKept) {
    for (std::size_t block_size : {std::size_t{3}, text_input::default_block_size}) {
        const std::string header(3 * text_input::default_block_size, 'h');
        pipe_with source(header + "\n1 2 3 4 5\n6 7 8 9 10\n");
        text_input input(source.read_end.get(), false, block_size);
        std::string line;
        ASSERT_TRUE(input.read_line(line));
        // A pipe cannot seek, so the bytes taken for the first piece must come from memory again,
        // followed by those still in the pipe. The header spans three default blocks, so the
        // second pass has to go from the one to the other.
        ASSERT_TRUE(input.rewind());
        std::size_t header_characters = 0;
        while (input.read_line(line)) {
            header_characters += line.size();
            if (line.back() == '\n') break;
        }
        // The header comes in many pieces, so their lengths are added up; the 1 is its line end. A
        // byte lost or repeated at the rewind would change the sum.
        EXPECT_EQ(header_characters, header.size() + 1);
        std::int32_t field = 0;
        for (int i = 0; i < 10; ++i) ASSERT_EQ(input.read_integer(field), read_status::stored);
        EXPECT_EQ(field, 10);
        EXPECT_EQ(input.read_integer(field), read_status::ended);
        // A failed read of the source could also stop the numbers, so the end just reported must
        // not come with an error.
        EXPECT_FALSE(input.read_error());
    }
}

// The reads of a text, as a table reader makes them: numbers while they come, then the rest of
// the line; each with the offset where it left the cursor, from `first_offset`.
std::string read_trace(text_input& input, std::uint64_t first_offset) {
    // The number is tried first, and when none is stored the rest of the line goes into brackets,
    // which moves the cursor past the text that stopped the number. Taking `first_offset` away
    // lets a source that starts at offset 100 give the same trace as a file read from 0.
    std::string trace;
    std::string line;
    while (!input.end_of_input()) {
        double value = 0.0;
        const read_status status = input.read_number(value);
        if (status == read_status::stored) trace.append(std::to_string(value));
        else if (input.read_line(line)) trace.append("[").append(line).append("]");
        trace.append("@").append(std::to_string(input.offset_of_cursor() - first_offset)).append(" ");
    }
    return trace + (input.met_end_of_file_byte() ? "0x1A" : "");
}

// The sources that a pipe read on several threads uses read as the file does, wherever the
// bytes read already end and whatever the block size.
TEST(TextInput, ReadsBytesInMemoryAndBytesReadAlreadyAsTheFile) {
    const std::string texts[] = {
        "1 2.5\r\n-3e1 x\n7\n12345678901 5",
        "2001 3 4 1 0.25 -7\n2001 3 4 2 1e2 8 tail\n\x1a"
        "9 9\n",
    };
    // The stream's bytes from this offset on.
    constexpr std::uint64_t offset = 100;
    for (const std::string& text : texts) {
        auto fd = file_with(text);
        text_input from_file(fd.get(), true);
        const std::string expected = read_trace(from_file, 0);
        for (std::size_t block_size : block_sizes) {
            text_input in_memory(block_reader::in_memory({text.data(), text.size()}, offset, block_size));
            EXPECT_EQ(read_trace(in_memory, offset), expected) << "block size " << block_size;
            for (std::size_t split = 0; split <= text.size(); ++split) {
                auto rest = file_with(text.substr(split));
                text_input taking_over(block_reader::taking_over(input_source::stream_of(rest.get()),
                                                                 {text.data(), split}, offset, block_size));
                EXPECT_EQ(read_trace(taking_over, offset), expected)
                    << "block size " << block_size << ", split " << split;
            }
        }
    }
}

}  // namespace
