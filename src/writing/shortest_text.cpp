#include "writing/shortest_text.hpp"

#include <fmt/format.h>
#include <array>
#include <bit>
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

// Ten to the power of each index, for the counts of digits.
constexpr std::uint64_t powers_of_ten[] = {1ULL,
                                           10ULL,
                                           100ULL,
                                           1000ULL,
                                           10000ULL,
                                           100000ULL,
                                           1000000ULL,
                                           10000000ULL,
                                           100000000ULL,
                                           1000000000ULL,
                                           10000000000ULL,
                                           100000000000ULL,
                                           1000000000000ULL,
                                           10000000000000ULL,
                                           100000000000000ULL,
                                           1000000000000000ULL,
                                           10000000000000000ULL,
                                           100000000000000000ULL,
                                           1000000000000000000ULL,
                                           10000000000000000000ULL};

// The count of decimal digits of `value`, which is not 0, without a branch: the count of
// binary digits times log10(2) is the count of decimal digits or one less.
int digit_count(std::uint64_t value) {
    const int guess = (static_cast<int>(std::bit_width(value)) * 1233) >> 12;
    return guess + (value >= powers_of_ten[guess] ? 1 : 0);
}

void write_pair(char* out, std::uint32_t value) { std::memcpy(out, digit_pairs + value * 2, 2); }

// The 8 digits of `value`, below 10^8, zeros before it included.
void write_eight_digits(char* out, std::uint32_t value) {
    const std::uint32_t high = value / 10000;
    const std::uint32_t low = value % 10000;
    write_pair(out, high / 100);
    write_pair(out + 2, high % 100);
    write_pair(out + 4, low / 100);
    write_pair(out + 6, low % 100);
}

// The room of the digits of a significand: its 17 digits at most, and behind them the room
// that the fixed-size copies below read.
constexpr std::size_t significand_digits = 17;
constexpr std::size_t copy_length = 16;
using digit_text = std::array<char, significand_digits + copy_length + 1>;

// The digits of a significand, of at most 17, from the start of the text, in the same fixed
// count of steps for all: the 17 with zeros before them, then those zeros passed over.
const char* write_significand(digit_text& text, std::uint64_t significand, int count) {
    const auto high = static_cast<std::uint32_t>(significand / 100000000);
    const auto low = static_cast<std::uint32_t>(significand % 100000000);
    text[0] = static_cast<char>('0' + high / 100000000);
    write_eight_digits(text.data() + 1, high % 100000000);
    write_eight_digits(text.data() + 9, low);
    return text.data() + significand_digits - count;
}

// "e", the sign and at least two digits of a decimal exponent.
char* write_exponent(char* out, int exponent) {
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    auto magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
    if (magnitude >= 100) {
        *out++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    write_pair(out, magnitude);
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

int scientific_length(const shortest_digits& digits) {
    const int exponent = leading_exponent(digits);
    const int exponent_digits = exponent >= 100 || exponent <= -100 ? 3 : 2;
    return digits.count + (digits.count > 1 ? 1 : 0) + 2 + exponent_digits;
}

int fixed_length(const shortest_digits& digits) {
    if (digits.exponent >= 0) return digits.count + digits.exponent;
    const int exponent = leading_exponent(digits);
    // With a point among the digits, or "0." and zeros before them.
    if (exponent >= 0) return digits.count + 1;
    return digits.count + 1 - exponent;
}

// The writers below copy whole runs of a fixed length, past the end of the text: plain
// notation is the shorter only while the zeros before or after the digits are few (five at
// most), so that every copy ends within shortest_text_capacity.
constexpr std::size_t most_zeros = 8;

char* write_scientific(char* out, const char* digits, int count, int exponent) {
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, copy_length);
    return write_exponent(out + (count > 1 ? count + 1 : 1), exponent);
}

char* write_fixed(char* out, const char* digits, const shortest_digits& decimal) {
    const int count = decimal.count;
    if (decimal.exponent >= 0) {
        std::memcpy(out, digits, significand_digits);
        std::memset(out + count, '0', most_zeros);
        return out + count + decimal.exponent;
    }
    const int exponent = leading_exponent(decimal);
    if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent + 1);
        std::memcpy(out, digits, copy_length);
        out[whole] = '.';
        std::memcpy(out + whole + 1, digits + whole, copy_length);
        return out + count + 1;
    }
    const auto zeros = static_cast<std::size_t>(-exponent - 1);
    std::memcpy(out, "0.", 2);
    std::memset(out + 2, '0', most_zeros);
    std::memcpy(out + 2 + zeros, digits, significand_digits);
    return out + 2 + zeros + count;
}

// Below 2^53 every integer is a double, so that the shortest digits followed by zeros are the
// value itself; above, they need not be, and plain notation shows the value's own digits.
constexpr double first_inexact_integer = 9007199254740992.0;

}  // namespace

std::size_t format_shortest(double value, char* out) {
    if (!std::isfinite(value) || value == 0.0) {
        return static_cast<std::size_t>(std::to_chars(out, out + shortest_text_capacity, value).ptr - out);
    }
    // Dragonbox as {fmt} carries it: `to_decimal` of its detail namespace, an internal, as
    // {fmt} 9 has it, which gives the shortest digits nearest to the value, without trailing
    // zeros.
    const auto decimal = fmt::detail::dragonbox::to_decimal(value);
    const shortest_digits digits{decimal.significand, decimal.exponent, digit_count(decimal.significand)};
    const bool fixed = fixed_length(digits) <= scientific_length(digits);
    if (fixed && digits.exponent > 0 && std::fabs(value) >= first_inexact_integer) {
        return static_cast<std::size_t>(std::to_chars(out, out + shortest_text_capacity, value).ptr - out);
    }
    digit_text text{};
    const char* const significand = write_significand(text, digits.significand, digits.count);
    char* const start = out;
    if (value < 0) *out++ = '-';
    out = fixed ? write_fixed(out, significand, digits)
                : write_scientific(out, significand, digits.count, leading_exponent(digits));
    return static_cast<std::size_t>(out - start);
}

}  // namespace stepavg
