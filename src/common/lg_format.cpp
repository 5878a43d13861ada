/*
 * Turns a double into text of at most six significant digits, in plain or exponent notation,
 * without trailing zeros. format_lg settles sign, NaN, infinity and zero itself; any other
 * magnitude is first rounded to a decimal_figure, whose exponent then picks the notation. The
 * writers share no state: each takes the output position and returns the one behind its last
 * character. No terminating zero is written, so the returned length is what marks the end.
 */
#include "common/lg_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace stepavg {

namespace {

constexpr int significant_digits = 6;
constexpr int expansion_digits = 17;

struct decimal_figure {
    std::array<char, significant_digits> digits;
    int exponent;  // the power of ten of the first digit
};

// The value's expansion to 17 significant digits, then rounded to 6 with halves going up,
// away from zero, as the two-step rounding of the result table requires.
decimal_figure round_to_significant_digits(double magnitude) {
    // The longest expansion takes 23 characters (17 digits, point, e, sign, three exponent
    // digits), so the conversion cannot run out of room.
    std::array<char, 40> expansion{};
    const auto written = std::to_chars(expansion.data(), expansion.data() + expansion.size(), magnitude,
                                       std::chars_format::scientific, expansion_digits - 1);
    // "d.dddddddddddddddde+XX"
    std::array<char, expansion_digits> digits{};
    digits[0] = expansion[0];
    std::memcpy(digits.data() + 1, expansion.data() + 2, expansion_digits - 1);
    const char* exponent_text = expansion.data() + 2 + (expansion_digits - 1) + 1;
    // from_chars takes a minus sign but no plus sign.
    if (*exponent_text == '+') ++exponent_text;
    int exponent = 0;
    std::from_chars(exponent_text, written.ptr, exponent);

    decimal_figure figure{};
    std::memcpy(figure.digits.data(), digits.data(), significant_digits);
    figure.exponent = exponent;
    // The seventh digit alone decides: 100000.5 has the digits 1000005 and becomes 100001, where
    // rounding halves to even would give 100000.
    if (digits[significant_digits] >= '5') {
        int i = significant_digits - 1;
        while (i >= 0 && figure.digits[static_cast<std::size_t>(i)] == '9') figure.digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++figure.digits[static_cast<std::size_t>(i)];
        } else {
            // All six digits were nines and are now zeros: 999999.5 becomes 100000 with exponent
            // 6.
            figure.digits[0] = '1';
            ++figure.exponent;
        }
    }
    return figure;
}

// Drops trailing zeros of a fraction, and the point when no digit is left behind it.
char* trim_fraction(char* begin_of_fraction, char* end) {
    while (end != begin_of_fraction && end[-1] == '0') --end;
    // Needs the point directly before the fraction: "2.00000" ends up as "2".
    if (end == begin_of_fraction) --end;  // the point itself
    return end;
}

char* write_exponent_notation(const decimal_figure& figure, char* out) {
    *out++ = figure.digits[0];
    *out++ = '.';
    char* const fraction = out;
    out = std::copy(figure.digits.begin() + 1, figure.digits.end(), out);
    out = trim_fraction(fraction, out);
    *out++ = 'e';
    *out++ = figure.exponent < 0 ? '-' : '+';
    // Three digits hold any exponent of a double; smaller ones are padded, as in 1e+006.
    const int exponent = std::abs(figure.exponent);
    *out++ = static_cast<char>('0' + exponent / 100);
    *out++ = static_cast<char>('0' + exponent / 10 % 10);
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}

char* write_plain_notation(const decimal_figure& figure, char* out) {
    if (figure.exponent >= 0) {
        // The exponent is at most 5 here, so no more than the six digits are taken: 1234.5 has
        // exponent 3 and four integer digits.
        const auto integer_digits = static_cast<std::size_t>(figure.exponent) + 1;
        out = std::copy_n(figure.digits.begin(), integer_digits, out);
        *out++ = '.';
        char* const fraction = out;
        out = std::copy(figure.digits.begin() + static_cast<std::ptrdiff_t>(integer_digits), figure.digits.end(), out);
        return trim_fraction(fraction, out);
    }
    *out++ = '0';
    *out++ = '.';
    char* const fraction = out;
    // Exponent -3 gives two zeros: 0.00123.
    for (int zeros = -figure.exponent - 1; zeros > 0; --zeros) *out++ = '0';
    out = std::copy(figure.digits.begin(), figure.digits.end(), out);
    return trim_fraction(fraction, out);
}

}  // namespace

// `out` needs room for 13 characters, as in "-1.23457e-005".
std::size_t format_lg(double value, char* out) {
    char* const start = out;
    // The sign bit also catches negative zero, written "-0", which a comparison with zero would
    // miss.
    if (std::signbit(value)) *out++ = '-';
    const double magnitude = std::fabs(value);
    if (std::isnan(magnitude)) {
        std::memcpy(out, "1.#QNAN", 7);
        return static_cast<std::size_t>(out + 7 - start);
    }
    if (std::isinf(magnitude)) {
        std::memcpy(out, "1.#INF", 6);
        return static_cast<std::size_t>(out + 6 - start);
    }
    if (magnitude == 0.0) {
        *out++ = '0';
        return static_cast<std::size_t>(out - start);
    }
    const decimal_figure figure = round_to_significant_digits(magnitude);
    // Chosen by the rounded exponent, so 999999.5 is written 1e+006.
    const bool exponent_notation = figure.exponent < -4 || figure.exponent >= significant_digits;
    out = exponent_notation ? write_exponent_notation(figure, out) : write_plain_notation(figure, out);
    return static_cast<std::size_t>(out - start);
}

}  // namespace stepavg
