/*
 * Runs scan_number and scan_integer over fixed texts and compares what they report: whether a
 * value was stored, the value itself, and how many characters were consumed. Each table row is
 * scanned on its own from its first character, so the rows share no state and their order does not
 * matter. Further tests cover the text_ended flag and digit strings thousands of characters long.
 */
#include "reading/number_scan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using stepavg::scan_integer;
using stepavg::scan_number;

constexpr double infinity = std::numeric_limits<double>::infinity();

// `consumed` includes skipped white space: seven blanks before "-12.5" give 7 + 5 = 12. It is
// checked even when nothing is stored, while `value` then is only a filler.
struct number_case {
    const char* text;
    bool stored;
    double value;
    std::size_t consumed;
};

// Comparing bytes tells -0.0 from 0.0, which == takes as equal; the "-0" row relies on it.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(NumberScan, TakesTheLongestTextOfTheNumberGrammar) {
    const number_case cases[] = {
        {"5", true, 5.0, 1},
        {"  \t\r\n\v\f-12.5 x", true, -12.5, 12},
        {"+.5", true, 0.5, 3},
        {"5.", true, 5.0, 2},
        {"5.e3", true, 5000.0, 4},
        {"1e3", true, 1000.0, 3},
        {"1E-2", true, 0.01, 4},
        {"1e", true, 1.0, 2},  // an exponent letter without digits is taken and counts as 0
        {"1e+", true, 1.0, 3},
        {"1e+x", true, 1.0, 3},
        {"2d1", true, 2.0, 1},  // only the command line takes 'd' as an exponent letter
        {"0x1A", true, 0.0, 1},
        {"1,5", true, 1.0, 1},
        {"5abc", true, 5.0, 1},
        {"007", true, 7.0, 3},
        {"-0", true, -0.0, 2},
        {"1e999", true, infinity, 5},
        {"-1e999", true, -infinity, 6},
        {"1e-999", true, 0.0, 6},
        {"4.9406564584124654e-324", true, 4.9406564584124654e-324, 23},
        {"2.4703282292062327e-324", true, 0.0, 23},  // below half the smallest denormal
        {"1.7976931348623157e308", true, 1.7976931348623157e308, 22},
        {"1.7976931348623159e308", true, infinity, 22},
        {"9007199254740993", true, 9007199254740992.0, 16},  // 2^53 + 1 rounds to even
        {"0.1", true, 0.1, 3},
        {"123456789012345678901234567890", true, 1.2345678901234568e29, 30},
        {"1e00000000000000000000000000000000000001", true, 10.0, 40},
        {"1e99999999999999999999", true, infinity, 22},
        {"0e99999999999999999999", true, 0.0, 22},
        {"-", false, 0.0, 1},  // a sign without digit is taken and lost
        {".", false, 0.0, 1},
        {"-.x", false, 0.0, 2},
        {".e5", false, 0.0, 1},
        {"e5", false, 0.0, 0},
        {"inf", false, 0.0, 0},
        {"nan", false, 0.0, 0},
        {"x5", false, 0.0, 0},
        {"+-5", false, 0.0, 1},
    };
    for (const number_case& c : cases) {
        const auto read = scan_number(c.text);
        EXPECT_EQ(read.stored, c.stored) << c.text;
        EXPECT_EQ(read.consumed, c.consumed) << c.text;
        if (c.stored) {
            EXPECT_TRUE(same_bits(read.value, c.value)) << c.text << " read as " << read.value;
        }
    }
}

// Only a text that runs out before any digit counts as ended: "5" also reaches its end, but gives
// a number.
TEST(NumberScan, TellsATextThatEndedFromOneThatHoldsNoNumber) {
    EXPECT_TRUE(scan_number("").text_ended);
    EXPECT_TRUE(scan_number(" \n\t").text_ended);
    EXPECT_TRUE(scan_number(" -").text_ended);
    EXPECT_FALSE(scan_number(" x").text_ended);
    EXPECT_FALSE(scan_number("5").text_ended);
}

// Digits far beyond what a double holds still round correctly, in bounded memory.
TEST(NumberScan, RoundsLongDigitStringsCorrectly) {
    // 1 + 2^-53 is exactly halfway between 1 and the next double; any digit beyond it decides.
    const std::string half = "1.00000000000000011102230246251565404236316680908203125";
    // A tie goes to the even neighbour, here 1.0.
    EXPECT_EQ(scan_number(half).value, 1.0);
    EXPECT_EQ(scan_number(half + "000000001").value, 1.0000000000000002);
    // The deciding digit comes after 5000 zeros, so a scan that forgot the digits it drops would
    // return 1.0.
    EXPECT_EQ(scan_number(half + std::string(5000, '0') + "1").value, 1.0000000000000002);
    // The 1 stands at place 5001 behind the point, so the value is 10^(5010 - 5001) = 1e9, though
    // neither power alone fits a double.
    EXPECT_EQ(scan_number("0." + std::string(5000, '0') + "1e5010").value, 1e9);
    EXPECT_EQ(scan_number(std::string(5000, '9')).value, infinity);
}

struct integer_case {
    const char* text;
    bool stored;
    std::int32_t value;
    std::size_t consumed;
};

// Digits beyond the range are still consumed after the value saturates, so the long negative row
// counts all 24 characters. A point ends the integer: "1.0" gives 1, and ".5" consumes nothing.
TEST(IntegerScan, TakesSignAndDigitsAndSaturates) {
    const integer_case cases[] = {
        {"2001", true, 2001, 4},
        {" \n+01", true, 1, 5},
        {"-7x", true, -7, 2},
        {"1.0", true, 1, 1},
        {"0x10", true, 0, 1},
        {"2147483647", true, 2147483647, 10},
        {"2147483648", true, 2147483647, 10},
        {"-2147483648", true, -2147483647 - 1, 11},
        {"-99999999999999999999999", true, -2147483647 - 1, 24},
        {"-", false, 0, 1},
        {"x", false, 0, 0},
        {".5", false, 0, 0},
    };
    for (const integer_case& c : cases) {
        const auto read = scan_integer(c.text);
        EXPECT_EQ(read.stored, c.stored) << c.text;
        EXPECT_EQ(read.consumed, c.consumed) << c.text;
        if (c.stored) {
            EXPECT_EQ(read.value, c.value) << c.text;
        }
    }
}

}  // namespace
