#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/powers_of_ten.hpp"
#include "reading/character_classes.hpp"
#include "reading/word_load.hpp"

namespace stepavg {

// Fast reads of the forms that fill nearly every table: "-12.3", "1013.25", "0", "2001".
// They accept only texts that the general scanners read the same way, to the same value, and
// decline everything else (exponents, long digit runs, a number that may go on beyond
// `limit`), which the general scanners then read from the same place.
// `p` points at the first character after white space. *limit must be a character that does
// not continue a number, and the readable_beyond_limit bytes from limit on must be readable:
// runs of digits are found a word at a time, and nothing from the stop byte on is ever used.

// The short forms of whole tokens take tokens of at most this many characters: the bytes of
// one word, loaded at once.
inline constexpr std::size_t short_token_limit = sizeof(std::uint64_t);

// Words are loaded from a token's first character, and from the character behind its sign or
// its point, which is the stop byte at the latest: one word from the stop byte on.
inline constexpr std::size_t readable_beyond_limit = sizeof(std::uint64_t);

namespace short_forms {

inline constexpr int digits_per_word = static_cast<int>(short_token_limit);
inline constexpr std::uint64_t ones = 0x0101010101010101;
inline constexpr std::uint64_t high_bits = 0x8080808080808080;
// A short form has fewer than a word's digits after its point: 10^0 to 10^(digits_per_word - 1)
// scale it, exact as doubles, and as integers.
static_assert(short_token_limit <= exact_powers_of_ten.size() && short_token_limit <= integer_powers_of_ten.size());

// Bit 7 of each byte of the word that is not a decimal digit. Carries and borrows run only
// toward later bytes, so the first flagged byte is always exact; later flags may be wrong.
inline std::uint64_t non_digit_bytes(std::uint64_t word) {
    const std::uint64_t below_zero = (word - ones * '0') & ~word & high_bits;
    const std::uint64_t above_nine = ((word + ones * (127 - '9')) | word) & high_bits;
    return below_zero | above_nine;
}

// How many of the word's bytes, from its first, are decimal digits (0 to 8).
inline int leading_digit_count(std::uint64_t word) {
    const std::uint64_t non_digits = non_digit_bytes(word);
    return non_digits == 0 ? digits_per_word : std::countr_zero(non_digits) / 8;
}

// Masks that keep the first 0 to 8 bytes of a word.
inline constexpr std::array<std::uint64_t, digits_per_word + 1> first_byte_masks = {
    0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF};

// The first `count` bytes of the word, the others zero; count from 0 to 8.
inline std::uint64_t first_bytes(std::uint64_t word, std::size_t count) { return word & first_byte_masks[count]; }

// The value of the word's first `count` bytes, all digits, count from 0 to 8; the bytes after
// them must be zero.
inline std::uint64_t digits_value(std::uint64_t word, int count) {
    // Moved to the top of the word, the digits are read as if led by zeros.
    word <<= (64 - 8 * count) & 63;
    word = (word & 0x0F0F0F0F0F0F0F0F) * 2561 >> 8;
    word = (word & 0x00FF00FF00FF00FF) * 6553601 >> 16;
    return (word & 0x0000FFFF0000FFFF) * 42949672960001 >> 32;
}

// Bit 7 of each byte of the word that equals `byte`; exact for the first such byte, which is
// all that is used.
inline std::uint64_t bytes_equal_to(std::uint64_t word, char byte) {
    const std::uint64_t difference = word ^ (ones * static_cast<unsigned char>(byte));
    return (difference - ones) & ~difference & high_bits;
}

}  // namespace short_forms

// The bytes of a whole token of `length` (1 to short_token_limit) characters without its sign,
// if it has one.
struct unsigned_token {
    std::uint64_t word;
    std::size_t length;
    bool negative;
};

inline unsigned_token without_sign(const char* p, std::size_t length) {
    using namespace short_forms;
    const std::size_t sign = is_sign(*p) ? 1 : 0;
    return {first_bytes(load_word(p), length) >> (8 * sign), length - sign, *p == '-'};
}

// A whole token of at most short_token_limit characters, known to be followed by white space:
// [sign] digits with at most one point among them, at least one digit. Read without a branch on
// its characters, so that no misprediction depends on the data: the sign and the point are
// squeezed out of the word, the rest must be digits.
[[nodiscard]] inline bool read_short_decimal_token(const char* p, std::size_t length, double& value) {
    using namespace short_forms;
    const auto [word, unsigned_length, negative] = without_sign(p, length);
    length = unsigned_length;
    const std::uint64_t points = bytes_equal_to(word, '.');
    const auto point_at = points == 0 ? length : static_cast<std::size_t>(std::countr_zero(points) / 8);
    const std::size_t has_point = point_at < length ? 1 : 0;
    const std::uint64_t before_point = first_bytes(word, point_at);
    const std::uint64_t digits_word = before_point | ((word >> 8) & ~first_byte_masks[point_at]);
    const std::size_t digits = length - has_point;
    if (digits == 0 || (non_digit_bytes(digits_word) & first_byte_masks[digits]) != 0) return false;
    const std::uint64_t mantissa = digits_value(digits_word, static_cast<int>(digits));
    const std::size_t fraction_digits = has_point ? length - point_at - 1 : 0;
    const double magnitude = static_cast<double>(mantissa) / exact_powers_of_ten[fraction_digits];
    value = negative ? -magnitude : magnitude;
    return true;
}

// A whole token of at most short_token_limit characters, known to be followed by white space:
// [sign] digits.
[[nodiscard]] inline bool read_short_integer_token(const char* p, std::size_t length, std::int32_t& value) {
    using namespace short_forms;
    const auto [word, unsigned_length, negative] = without_sign(p, length);
    length = unsigned_length;
    if (length == 0 || (non_digit_bytes(word) & first_byte_masks[length]) != 0) return false;
    const auto magnitude = static_cast<std::int32_t>(digits_value(word, static_cast<int>(length)));
    value = negative ? -magnitude : magnitude;
    return true;
}

// [sign] digits [. digits] with at most 7 digits on either side: the mantissa and the power
// of ten are both exact doubles, so one IEEE division gives the correctly rounded value.
[[nodiscard]] inline bool read_short_decimal(const char*& p, const char* limit, double& value) {
    using namespace short_forms;
    const char* q = p;
    const bool negative = *q == '-';
    q += is_sign(*q) ? 1 : 0;
    const std::uint64_t integer_word = load_word(q);
    const int integer_digits = leading_digit_count(integer_word);
    if (integer_digits == digits_per_word) return false;
    std::uint64_t mantissa =
        digits_value(first_bytes(integer_word, static_cast<std::size_t>(integer_digits)), integer_digits);
    q += integer_digits;
    int fraction_digits = 0;
    if (*q == '.') {
        const std::uint64_t fraction_word = load_word(q + 1);
        fraction_digits = leading_digit_count(fraction_word);
        if (fraction_digits == digits_per_word) return false;
        mantissa = mantissa * integer_powers_of_ten[static_cast<std::size_t>(fraction_digits)] +
                   digits_value(first_bytes(fraction_word, static_cast<std::size_t>(fraction_digits)), fraction_digits);
        q += 1 + fraction_digits;
    }
    if (integer_digits + fraction_digits == 0 || q == limit || *q == '.' || (*q | 0x20) == 'e') return false;
    const double magnitude =
        static_cast<double>(mantissa) / exact_powers_of_ten[static_cast<std::size_t>(fraction_digits)];
    value = negative ? -magnitude : magnitude;
    p = q;
    return true;
}

}  // namespace stepavg
