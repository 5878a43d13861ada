/*
 * Checks how the number of value columns is told from a single row: four leading fields are passed
 * over as the date, and the readable values after them are counted.
 */
#include "layout_detection/data_column_detection.hpp"

#include <gtest/gtest.h>

namespace {

using stepavg::detect_data_columns;
using stepavg::drop_first_field;

// Leading blanks count as an empty first field, so only they go. A line end is no separator, and
// text without any separator comes back whole.
TEST(DropFirstField, RemovesWhatStandsBeforeTheFirstBlankOrTab) {
    EXPECT_EQ(drop_first_field("2010 1 1"), "1 1");
    EXPECT_EQ(drop_first_field("2010\t \t1"), "1");
    EXPECT_EQ(drop_first_field("a\tb c"), "b c");
    EXPECT_EQ(drop_first_field("ab"), "ab");
    EXPECT_EQ(drop_first_field(" \tab c"), "ab c");
    EXPECT_EQ(drop_first_field("ab\n"), "ab\n");
    EXPECT_EQ(drop_first_field("ab \n"), "\n");
    EXPECT_EQ(drop_first_field(""), "");
}

// A leading blank uses up one of the four drops, so in " 2010 1 1 0 5.0" the hour is counted too,
// giving 2. With no blank after it, the last date field cannot be dropped and counts as 1.
TEST(DetectDataColumns, CountsTheValuesBehindTheDate) {
    const struct {
        const char* row;
        std::int32_t count;
        // What follows the field that stopped the count; that field itself is gone.
        const char* text_left;
    } cases[] = {
        {"2010 1 1 0 1.5 2.5\n", 2, ""},
        {"2010\t1 \t 1\t\t0   1.5\t2.5\n", 2, ""},
        {"2010 1 1 0 1.5 2.5", 2, ""},
        {"2010 1 1 0 1.5 2.5 \n", 2, ""},
        {"2010 1 1 0 1.5 x 2.5\n", 1, "2.5\n\t"},
        {"2010 1 1 0 1.5 x\n", 1, ""},
        {"2010 1 1 0 1.5 # note here\n", 1, "note here\n\t"},
        {"2010 1 1 0 1.5abc 2.5\n", 2, ""},
        {"2010 1 1 0 1,5 2,5\n", 2, ""},
        {"2010 1 1 0 -9999 1e3 .5\n", 3, ""},
        {"2010 1 1 0 inf 2\n", 0, "2\n\t"},
        {"2010 1 1 0 - 5\n", 0, "5\n\t"},
        {"2010 1 1 0 \n", 0, ""},
        {"2010 1 1 0\n", 1, ""},
        {"2010 1 1\n", 1, ""},
        {" 2010 1 1 0 5.0\n", 2, ""},
        {"2010 1 1 0 1.5 \r 2.5\n", 3, ""},
    };
    for (const auto& c : cases) {
        const auto layout = detect_data_columns(c.row);
        EXPECT_EQ(layout.count, c.count) << c.row;
        EXPECT_EQ(layout.text_left, c.text_left) << c.row;
    }
}

// The number is far beyond the range of a double, yet it counts as a value.
TEST(DetectDataColumns, AppendsTheTabToAFullReadWithoutSeparator) {
    const std::string row(1999, '7');
    const auto layout = detect_data_columns(row);
    EXPECT_EQ(layout.count, 1);
    EXPECT_EQ(layout.text_left, "");
}

}  // namespace
