#include "writing/lg_format.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

std::string lg(double value) {
    char text[stepavg::lg_text_capacity];
    return std::string(text, stepavg::format_lg(value, text));
}

struct lg_case {
    double value;
    const char* text;
};

TEST(LgFormat, WritesSixSignificantDigitsByTheResultTableRules) {
    const lg_case cases[] = {
        {3.0, "3"},
        {2.5, "2.5"},
        {7.0 / 3.0, "2.33333"},
        {-0.125, "-0.125"},
        {12.3456789, "12.3457"},
        {0.0001, "0.0001"},
        {0.00001, "1e-005"},
        {0.00001234, "1.234e-005"},
        {123456.7, "123457"},
        {100000.0, "100000"},
        {123456.0, "123456"},
        {1000000.0, "1e+006"},
        {999999.5, "1e+006"},
        {1234567.0, "1.23457e+006"},
        {1e20, "1e+020"},
        {0.0, "0"},
        {-0.0, "-0"},
        // Halves go away from zero, not to the even neighbour.
        {100000.5, "100001"},
        {1234565.0, "1.23457e+006"},
        {-100000.5, "-100001"},
        {0.000123456, "0.000123456"},
        {9.999995, "10"},
        {0.00009999995, "0.0001"},
        {1.5e308, "1.5e+308"},
        {5e-324, "4.94066e-324"},
        {-1e-100, "-1e-100"},
        {std::numeric_limits<double>::infinity(), "1.#INF"},
        {-std::numeric_limits<double>::infinity(), "-1.#INF"},
    };
    for (const lg_case& c : cases) EXPECT_EQ(lg(c.value), c.text) << "value " << c.value;
}

// The 6-digit rounding starts from the 17-digit expansion, not from the exact value: a value
// just below a half that the 17-digit step rounds up to the half then rounds away from zero.
TEST(LgFormat, RoundsTheSeventeenDigitExpansionNotTheExactValue) {
    // 0.1234565 is 0.123456499999999997...; to 17 digits 0.12345650000000000.
    EXPECT_EQ(lg(0.1234565), "0.123457");
}

// Values at a half of the sixth digit, and the doubles on either side: the quick estimate of
// the figure cannot tell them apart, so they must come out of the exact expansion.
TEST(LgFormat, DecidesValuesNearAHalfByTheExactExpansion) {
    const lg_case cases[] = {
        {1013.2549999999999, "1013.25"},
        {1013.255, "1013.26"},
        {0.12345649999999998, "0.123456"},
        {0.12345650000000001, "0.123457"},
        {999999.49999999988, "999999"},
        {999999.5, "1e+006"},
        {9999994.9999999981, "9.99999e+006"},
        {9999995.0, "1e+007"},
        {0.00012345649999999999, "0.000123456"},
        {0.00012345650000000001, "0.000123457"},
        {12345.649999999998, "12345.6"},
        {12345.65, "12345.7"},
        {99999.949999999997, "99999.9"},
        {99999.950000000012, "100000"},
        {0.99999949999999993, "0.999999"},
        {0.99999950000000004, "1"},
        {2.0000005000000005, "2"},
        {1.5e-05, "1.5e-005"},
    };
    for (const lg_case& c : cases) EXPECT_EQ(lg(c.value), c.text) << c.value;
}

// Every six-digit figure, in plain notation and with its point in each place: the digits are
// made by multiplications instead of divisions, and trailing zeros are cut by bit counting.
TEST(LgFormat, WritesEverySixDigitFigure) {
    for (int figure = 100000; figure < 1000000; ++figure) {
        const std::string digits = std::to_string(figure);
        ASSERT_EQ(lg(figure), digits);
        std::string fraction = digits.substr(3);
        while (fraction.back() == '0') fraction.pop_back();
        const std::string expected = digits.substr(0, 3) + (fraction.empty() ? "" : "." + fraction);
        ASSERT_EQ(lg(figure / 1000.0), expected) << figure;
    }
}

}  // namespace
