/*
 * Holds two readers of counts to tables of texts and expected numbers. Both skip leading blanks,
 * stop quietly at what cannot belong to the number and give 0 where no number begins. They part
 * over decimals and range: the interval count understands a point and an exponent and refuses what
 * does not fit, while the plain count stops at the point and is held at the nearest limit.
 */
#include "run_control/argument_rules.hpp"

#include <gtest/gtest.h>

namespace {

using stepavg::count_argument;
using stepavg::interval_count_argument;

// 2147483648 does not fit a 32-bit int, so the lowest value is reached by a subtraction.
constexpr std::int32_t rejected = -2147483647 - 1;

TEST(IntervalCountArgument, ReadsADecimalNumberTruncatedTowardZero) {
    const struct {
        const char* text;
        std::int32_t count;
    } cases[] = {
        {"24", 24},
        {" 24", 24},
        {"24h", 24},
        {"2.9", 2},
        {"1.9", 1},
        {"-3", -3},
        {"1e1", 10},
        {"1d1", 10},
        {"2D1", 20},
        {"3e", 3},
        {"3e+", 3},
        {"2,5", 2},
        {".5e1", 5},
        {"abc", 0},
        {"", 0},
        {"0x18", 0},
        {"inf", 0},
        {"nan", 0},
        {"-2.9", -2},
        {"2147483647", 2147483647},
        {"2147483648", rejected},
        {"1e10", rejected},
        {"1e999", rejected},
        {"-2147483649", rejected},
    };
    for (const auto& c : cases) EXPECT_EQ(interval_count_argument(c.text), c.count) << '"' << c.text << '"';
}

// The fraction is judged after the exponent is applied: 25e-1 is 2.5 and loses its half. The size
// is judged after truncation: 2147483647.5 becomes 2147483647, which fits. A number too far below
// zero, such as -1e10, raises neither flag.
TEST(IntervalCountArgument, TellsAFractionDroppedAndACountTooLarge) {
    const struct {
        const char* text;
        bool fraction_dropped;
        bool too_large;
    } cases[] = {
        {"24", false, false},        {"24.0", false, false},       {"24h", false, false},
        {"2.9", true, false},        {"24.5", true, false},        {"1.9", true, false},
        {"25e-1", true, false},      {"2147483647", false, false}, {"2147483647.5", true, false},
        {"2147483648", false, true}, {"1e999", false, true},       {"-1e10", false, false},
    };
    for (const auto& c : cases) {
        const stepavg::interval_count_reading reading = stepavg::read_interval_count(c.text);
        EXPECT_EQ(reading.fraction_dropped, c.fraction_dropped) << '"' << c.text << '"';
        EXPECT_EQ(reading.too_large, c.too_large) << '"' << c.text << '"';
    }
}

TEST(CountArgument, ReadsADecimalIntegerThatNeverFails) {
    const struct {
        const char* text;
        std::int32_t count;
    } cases[] = {
        {"3", 3},
        {" +3", 3},
        {"-1", -1},
        {"3.7", 3},
        {"3abc", 3},
        {"abc", 0},
        {"", 0},
        {"0x10", 0},
        {"99999999999", 2147483647},
        {"-99999999999", rejected},
    };
    for (const auto& c : cases) EXPECT_EQ(count_argument(c.text), c.count) << '"' << c.text << '"';
}

}  // namespace
