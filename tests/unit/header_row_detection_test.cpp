/*
 * Checks where a table's header ends: first the test of a single text for a leading number, then
 * the detection over whole inputs, each read from a file of its own through a fresh text_input.
 */
#include "layout_detection/header_row_detection.hpp"

#include <gtest/gtest.h>

#include "input_fixture.hpp"

namespace {

using stepavg::detect_header_rows;
using stepavg::starts_with_number;
using stepavg::text_input;
using stepavg::testing::file_with;

TEST(StartsWithNumber, TakesASignedDigitBeforeOrAfterThePoint) {
    for (const char* text : {"5", "-5", "+.5", "1e3", "5.", "5abc", "1,5", "0x1A", "  \t12 stations", "\n7"})
        EXPECT_TRUE(starts_with_number(text)) << text;
    // A blank between sign and digit refuses the text, and so do inf and nan.
    for (const char* text : {"", "   ", "-", "- 5", ".", ".x", "+x", "inf", "nan", "x5", "year 2001"})
        EXPECT_FALSE(starts_with_number(text)) << text;
}

struct detection_case {
    std::string input;
    // -1 leaves the count to the detection. A given 3 stays the count even where d and e follow as
    // non-numbers; the first data row is still the 2001 line.
    std::int32_t given_count;
    bool found;
    std::int32_t count;
    std::string first_data_row;
};

TEST(DetectHeaderRows, FindsTheFirstLineThatStartsWithANumber) {
    // 2500 characters make two pieces, 1999 and 501, hence the count of 2.
    const std::string long_header(2500, 'h');
    const detection_case cases[] = {
        {"title\nstation\n2001 1 1 1 5\n", -1, true, 2, "2001 1 1 1 5\n"},
        {"2001 1 1 1 5", -1, true, 0, "2001 1 1 1 5"},
        {"a\nb\nc\nd\ne\n2001 1 1 1 5\n", 3, true, 3, "2001 1 1 1 5\n"},
        {"\n   \n12 stations\n2001 1 1 1 5\n", -1, true, 2, "12 stations\n"},
        {"inf\nnan\n- 1\n.x\nx5\n.5 rest\n", -1, true, 5, ".5 rest\n"},
        // A long header line counts as one row per piece of 1999 characters.
        {long_header + "\n2001 1 1 1 5\n", -1, true, 2, "2001 1 1 1 5\n"},
        {"only\nheader\n", -1, false, -1, ""},
        {"only\nheader", -1, false, -1, ""},
        {"", -1, false, -1, ""},
        {"", 0, false, 0, ""},
    };
    for (const auto& c : cases) {
        auto fd = file_with(c.input);
        text_input input(fd.get(), true, 4);
        std::string first_data_row;
        const stepavg::header_rows found = detect_header_rows(input, c.given_count, first_data_row);
        EXPECT_EQ(found.data_row_found, c.found) << c.input;
        // Without a data row, the count and row in the case are not compared.
        if (c.found) {
            EXPECT_EQ(found.count, c.count) << c.input;
        }
        if (c.found) {
            EXPECT_EQ(first_data_row, c.first_data_row) << c.input;
        }
    }
}

}  // namespace
