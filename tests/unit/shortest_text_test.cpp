// The shortest text of a double is the very text that std::to_chars(first, last, value) writes,
// on random doubles of every magnitude and on those where the digits or the notation turn.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "writing/shortest_text.hpp"

namespace {

std::string reference_text(double value) {
    char text[64];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

std::string shortest_text(double value) {
    char text[stepavg::shortest_text_capacity];
    return {text, stepavg::format_shortest(value, text)};
}

// The double nearest to `digits` times ten to `exponent`.
double decimal(std::uint64_t digits, int exponent) {
    const std::string text = std::to_string(digits) + "e" + std::to_string(exponent);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void expect_as_to_chars(double value) {
    ASSERT_EQ(shortest_text(value), reference_text(value)) << "bits " << std::bit_cast<std::uint64_t>(value);
}

TEST(ShortestText, WritesTheEdgeDoublesAsToChars) {
    using limits = std::numeric_limits<double>;
    const std::vector<double> edges = {0.0,
                                       -0.0,
                                       limits::infinity(),
                                       -limits::infinity(),
                                       limits::denorm_min(),
                                       -limits::denorm_min(),
                                       limits::min(),
                                       std::nextafter(limits::min(), 0.0),
                                       limits::max(),
                                       -limits::max(),
                                       limits::epsilon(),
                                       1.0,
                                       -1.0,
                                       0.1,
                                       0.3,
                                       1.0 / 3.0,
                                       123456.0,
                                       -9999.0,
                                       5e-324,
                                       1.7976931348623157e308,
                                       9007199254740991.0,
                                       9007199254740992.0,
                                       9007199254740993.0,
                                       1e15,
                                       1e16,
                                       1e17,
                                       1e21,
                                       1e22,
                                       1e23,
                                       123456789012345680000.0};
    for (const double value : edges) expect_as_to_chars(value);
    // The powers of ten and of two, and the doubles beside each.
    for (int exponent = -324; exponent <= 308; ++exponent) {
        const double power = decimal(1, exponent);
        for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, limits::infinity())}) {
            expect_as_to_chars(value);
            expect_as_to_chars(-value);
        }
    }
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, limits::infinity())}) {
            expect_as_to_chars(value);
        }
    }
    // The integers about 2^53, where not every integer is a double any more.
    for (std::int64_t offset = -64; offset <= 64; ++offset) {
        expect_as_to_chars(static_cast<double>((std::int64_t{1} << 53) + offset));
        expect_as_to_chars(static_cast<double>((std::int64_t{1} << 54) + 4 * offset));
    }
}

// Every count of digits at every exponent about where plain and exponent notation trade
// places: the texts of 1 to 17 random digits, from 1e-12 to 1e+25.
TEST(ShortestText, ChoosesTheNotationAsToChars) {
    std::mt19937_64 random(7);
    std::uint64_t limit = 1;
    for (int count = 1; count <= 17; ++count, limit *= 10) {
        std::uniform_int_distribution<std::uint64_t> digits(limit, limit * 10 - 1);
        for (int leading = -12; leading <= 25; ++leading) {
            for (int trial = 0; trial < 20; ++trial) {
                const double value = decimal(digits(random), leading - count + 1);
                expect_as_to_chars(value);
                expect_as_to_chars(-value);
            }
            // The digits of which the last ones are zeros, as in 1200 and 1.2e+05.
            expect_as_to_chars(decimal(limit, leading - count + 1));
        }
    }
}

TEST(ShortestText, WritesRandomDoublesAsToChars) {
    std::mt19937_64 random(35);
    for (int trial = 0; trial < 1'000'000; ++trial) {
        const double value = std::bit_cast<double>(random());
        if (std::isnan(value)) continue;
        expect_as_to_chars(value);
    }
    // The means of a table: a few digits over a small count.
    std::uniform_int_distribution<int> measured(-99999, 99999);
    std::uniform_int_distribution<int> count(1, 48);
    for (int trial = 0; trial < 200'000; ++trial) {
        expect_as_to_chars(measured(random) / 100.0 / count(random));
    }
}

}  // namespace
