#include "writing/shortest_text.hpp"

#include <fmt/format.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace stepavg {

namespace {

// The digits of the numbers below 100, two by two.
constexpr char digit_pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// The count of decimal digits of `value`, which has at most 17 (a double's shortest digits).
int digit_count(std::uint64_t value) {
    int count = 1;
    for (; value >= 10000; value /= 10000) count += 4;
    if (value >= 1000) return count + 3;
    if (value >= 100) return count + 2;
    return value >= 10 ? count + 1 : count;
}

// Writes the `count` digits of `value` so that they end at `end`.
void write_digits_before(char* end, std::uint64_t value, int count) {
    for (; count >= 2; count -= 2) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        end -= 2;
        end[0] = digit_pairs[pair];
        end[1] = digit_pairs[pair + 1];
    }
    if (count == 1) end[-1] = static_cast<char>('0' + value);
}

// "e", the sign and at least two digits of a decimal exponent.
char* write_exponent(char* out, int exponent) {
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    auto magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude >= 100) {
        *out++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    std::memcpy(out, digit_pairs + magnitude * 2, 2);
    return out + 2;
}

// A double's shortest digits and where their point stands: the value is
// significand * 10^exponent, and the significand has `count` digits.
struct shortest_digits {
    std::uint64_t significand;
    int exponent;
    int count;
};

// The exponent of exponent notation for `digits`: that of its first digit.
int leading_exponent(const shortest_digits& digits) { return digits.count - 1 + digits.exponent; }

std::size_t scientific_length(const shortest_digits& digits) {
    const int exponent = leading_exponent(digits);
    const int exponent_digits = exponent >= 100 || exponent <= -100 ? 3 : 2;
    return static_cast<std::size_t>(digits.count + (digits.count > 1 ? 1 : 0) + 2 + exponent_digits);
}

std::size_t fixed_length(const shortest_digits& digits) {
    if (digits.exponent >= 0) return static_cast<std::size_t>(digits.count + digits.exponent);
    const int exponent = leading_exponent(digits);
    // With a point among the digits, or "0." and zeros before them.
    if (exponent >= 0) return static_cast<std::size_t>(digits.count + 1);
    return static_cast<std::size_t>(digits.count + 1 - exponent);
}

char* write_scientific(char* out, const shortest_digits& digits) {
    // The digits one place on, and the first of them moved before the point.
    write_digits_before(out + 1 + digits.count, digits.significand, digits.count);
    out[0] = out[1];
    if (digits.count == 1) return write_exponent(out + 1, leading_exponent(digits));
    out[1] = '.';
    return write_exponent(out + 1 + digits.count, leading_exponent(digits));
}

char* write_fixed(char* out, const shortest_digits& digits) {
    if (digits.exponent >= 0) {
        write_digits_before(out + digits.count, digits.significand, digits.count);
        out += digits.count;
        std::memset(out, '0', static_cast<std::size_t>(digits.exponent));
        return out + digits.exponent;
    }
    const int exponent = leading_exponent(digits);
    if (exponent >= 0) {
        // The digits one place on, those before the point moved back over it.
        const auto whole = static_cast<std::size_t>(exponent + 1);
        write_digits_before(out + 1 + digits.count, digits.significand, digits.count);
        std::memmove(out, out + 1, whole);
        out[whole] = '.';
        return out + 1 + digits.count;
    }
    const auto zeros = static_cast<std::size_t>(-exponent - 1);
    out[0] = '0';
    out[1] = '.';
    std::memset(out + 2, '0', zeros);
    out += 2 + zeros;
    write_digits_before(out + digits.count, digits.significand, digits.count);
    return out + digits.count;
}

// Below 2^53 every integer is a double, so that the shortest digits followed by zeros are the
// value itself; above, they need not be, and plain notation shows the value's own digits.
constexpr double first_inexact_integer = 9007199254740992.0;

}  // namespace

std::size_t format_shortest(double value, char* out) {
    if (!std::isfinite(value) || value == 0.0) {
        return static_cast<std::size_t>(std::to_chars(out, out + shortest_text_capacity, value).ptr - out);
    }
    // Dragonbox as {fmt} carries it: `to_decimal` of its detail namespace (the same in {fmt}
    // 9 to 11), which gives the shortest digits, nearest to the value, without trailing zeros.
    const auto decimal = fmt::detail::dragonbox::to_decimal(value);
    const shortest_digits digits{decimal.significand, decimal.exponent, digit_count(decimal.significand)};
    const bool fixed = fixed_length(digits) <= scientific_length(digits);
    if (fixed && digits.exponent > 0 && std::fabs(value) >= first_inexact_integer) {
        return static_cast<std::size_t>(std::to_chars(out, out + shortest_text_capacity, value).ptr - out);
    }
    char* const start = out;
    if (value < 0) *out++ = '-';
    out = fixed ? write_fixed(out, digits) : write_scientific(out, digits);
    return static_cast<std::size_t>(out - start);
}

}  // namespace stepavg
