#include "averaging/exact_moments.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "averaging/exact_rounding.hpp"

namespace stepavg {

namespace {

constexpr int fraction_bits = 52;
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;

// Where x * x and its fused remainder are both exact without scaling: below 2^500 the square
// stays below 2^1000, and from 2^-480 up the square's bits lie at or above 2^-1064, where lo,
// a multiple of the square of x's last place, is a double. Beyond, x is scaled by 2^-600 or
// 2^600 into that range, which is exact for every finite double.
constexpr double scaled_down_from = 0x1p500;
constexpr double scaled_up_below = 0x1p-480;
constexpr int scale_exponent = 600;

}  // namespace

void exact_moments::merge(const exact_moments& other) {
    values_.merge(other.values_);
    exact_uint128 carry = 0;
    for (std::size_t k = 0; k < window_words; ++k) {
        carry += exact_uint128{window_[k]} + other.window_[k];
        window_[k] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    if (other.uses_squares_) {
        squares_.made().add(*other.squares_.get());
        uses_squares_ = true;
    }
}

void exact_moments::clear() {
    values_.clear();
    window_.fill(0);
    if (uses_squares_) squares_.made() = square_digits{};
    uses_squares_ = false;
}

void exact_moments::add_square(double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < std::numeric_limits<double>::infinity()) || magnitude == 0.0) return;
    int scale = 0;
    if (magnitude >= scaled_down_from) scale = -scale_exponent;
    else if (magnitude < scaled_up_below) scale = scale_exponent;
    const double scaled = std::ldexp(magnitude, scale);
    const double high = scaled * scaled;
    const double low = std::fma(scaled, scaled, -high);
    add_square_part(high, -2 * scale);
    add_square_part(low, -2 * scale);
}

void exact_moments::add_square_part(double part, int scale_exponent_of_part) {
    if (part == 0.0) return;
    const auto bits = std::bit_cast<std::uint64_t>(part);
    const auto biased_exponent = static_cast<int>((bits >> fraction_bits) & 0x7FF);
    std::uint64_t mantissa = (bits & fraction_mask) | (biased_exponent == 0 ? 0 : std::uint64_t{1} << fraction_bits);
    // Bits above 2^-2148; the trailing zeros go, as a part's mantissa may reach below that unit
    // where the square itself does not.
    int position =
        (biased_exponent == 0 ? 0 : biased_exponent - 1) - 1074 - least_square_exponent + scale_exponent_of_part;
    const int trailing_zeros = std::countr_zero(mantissa);
    mantissa >>= trailing_zeros;
    position += trailing_zeros;
    squares_.made().add(mantissa, (bits >> 63) != 0, position);
    uses_squares_ = true;
}

exact_value exact_moments::all_squares() const {
    square_digits total = uses_squares_ ? *squares_.get() : square_digits{};
    // The window's words sit 2^(64 k) units of 2^-124 up.
    constexpr int window_position = window_unit_exponent - least_square_exponent;
    for (std::size_t k = 0; k < window_words; ++k)
        if (window_[k] != 0) total.add(window_[k], false, window_position + 64 * static_cast<int>(k));
    return total.value();
}

// The variance is (n * S2 - S1^2) / (n * (n - 1)) for the exact sums S1 of the values and S2 of
// their squares. The numerator is worked out exactly in integers, it is divided by n and then
// by n - 1 (floor(floor(a / b) / c) is floor(a / (b * c)), and the quotient is exact only if
// both remainders are 0), and the quotient, scaled by an even power of two 2^(2k) into [1, 4),
// is rounded once: v = var * 2^(2k) * (1 + d) with |d| <= 2^-53. Then sqrt(v) =
// sigma * 2^k * sqrt(1 + d), within a relative 2^-54 of the true value, and the correctly
// rounded square root adds at most half a unit in the last place; 2^-54 relative is at most
// half a unit too, so the result is within one unit. Scaling back by 2^-k is exact but for a
// result that is subnormal, whose rounding adds another half unit there.
std::optional<double> exact_moments::standard_deviation(std::uint64_t count) const {
    if (count < 2) return std::nullopt;
    if (!values_.holds_finite_sum()) return std::numeric_limits<double>::quiet_NaN();
    if (const std::optional<double> deviation = standard_deviation_in_windows(count)) return deviation;
    exact_value sum = values_.exact();
    trim(sum);
    exact_value squares = all_squares();
    trim(squares);
    exact_value square_of_sum = multiply(sum, sum);
    multiply(squares, count);
    trim(square_of_sum);
    trim(squares);
    if (squares.words.empty()) return 0.0;
    if (!square_of_sum.words.empty()) {
        const int unit = std::min(square_of_sum.unit_exponent, squares.unit_exponent);
        lower_unit(square_of_sum, unit);
        lower_unit(squares, unit);
        squares = subtract_magnitudes(squares, square_of_sum);
        trim(squares);
        if (squares.words.empty()) return 0.0;
    }
    // 192 bits below the numerator's lowest: divided by less than 2^128, more than 64 bits stay.
    lower_unit(squares, squares.unit_exponent - 192);
    bool inexact = divide(squares, count);
    inexact = divide(squares, count - 1) || inexact;
    const int top = top_bit_exponent(squares);
    const int half_scale = -(top >> 1);
    squares.unit_exponent += 2 * half_scale;
    const double scaled_variance = round_to_double(squares, inexact);
    return std::ldexp(std::sqrt(scaled_variance), -half_scale);
}

// The same quotient as standard_deviation() works out with numbers of any length, in a few words:
// N = n S2 - S1^2 in units of 2^-124 (S1 below 2^127 units of 2^-62, so S1^2 below 2^254, and n S2
// below 2^416), its top 128 bits divided by n (n - 1) < 2^64, which leaves a quotient of at least
// 64 bits and a remainder that, with the bits below the top 128, says whether it is exact. That
// quotient, scaled and rounded as there, is the same double.
std::optional<double> exact_moments::standard_deviation_in_windows(std::uint64_t count) const {
    if (uses_squares_ || count >= (std::uint64_t{1} << 32)) return std::nullopt;
    const std::optional<exact_int128> sum = values_.window_sum();
    if (!sum) return std::nullopt;
    constexpr std::size_t words = window_words + 1;
    std::array<std::uint64_t, words> numerator{};
    exact_uint128 carry = 0;
    for (std::size_t k = 0; k < window_words; ++k) {
        carry += exact_uint128{window_[k]} * count;
        numerator[k] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    numerator[window_words] = static_cast<std::uint64_t>(carry);
    // S1^2 from the halves of |S1|, a and b: a^2 + 2 a b 2^64 + b^2 2^128.
    const exact_uint128 magnitude = *sum < 0 ? ~static_cast<exact_uint128>(*sum) + 1 : static_cast<exact_uint128>(*sum);
    const auto low_half = static_cast<std::uint64_t>(magnitude);
    const auto high_half = static_cast<std::uint64_t>(magnitude >> 64);
    const exact_uint128 low_square = exact_uint128{low_half} * low_half;
    const exact_uint128 cross = exact_uint128{low_half} * high_half;
    const exact_uint128 high_square = exact_uint128{high_half} * high_half;
    std::array<std::uint64_t, 4> square_of_sum{};
    square_of_sum[0] = static_cast<std::uint64_t>(low_square);
    exact_uint128 column = (low_square >> 64) + static_cast<std::uint64_t>(cross) + static_cast<std::uint64_t>(cross);
    square_of_sum[1] = static_cast<std::uint64_t>(column);
    column = (column >> 64) + (cross >> 64) + (cross >> 64) + static_cast<std::uint64_t>(high_square);
    square_of_sum[2] = static_cast<std::uint64_t>(column);
    square_of_sum[3] = static_cast<std::uint64_t>((column >> 64) + (high_square >> 64));
    // n S2 >= S1^2 (Cauchy and Schwarz), so no borrow leaves the top.
    std::uint64_t borrow = 0;
    for (std::size_t k = 0; k < words; ++k) {
        const std::uint64_t taken = k < square_of_sum.size() ? square_of_sum[k] : 0;
        const exact_uint128 difference = exact_uint128{numerator[k]} - taken - borrow;
        numerator[k] = static_cast<std::uint64_t>(difference);
        borrow = static_cast<std::uint64_t>(difference >> 64) & 1;
    }
    std::size_t top_word = words;
    while (top_word > 0 && numerator[top_word - 1] == 0) --top_word;
    if (top_word == 0) return 0.0;
    const int top_bit = 64 * static_cast<int>(top_word - 1) + 63 - std::countl_zero(numerator[top_word - 1]);
    // The 128 bits from `first` on (first >= 0), and whether any below it is set.
    const auto bits_from = [&](int first) {
        const auto word = static_cast<std::size_t>(first / 64);
        const int bit = first % 64;
        const auto at = [&](std::size_t k) { return k < words ? numerator[k] : std::uint64_t{0}; };
        const auto word_from = [&](std::size_t k) { return (at(k) >> bit) | (at(k + 1) << 1 << (63 - bit)); };
        return (exact_uint128{word_from(word + 1)} << 64) | word_from(word);
    };
    const int shift = top_bit - 127;
    exact_uint128 leading = 0;
    bool inexact = false;
    if (shift <= 0) {
        leading = ((exact_uint128{numerator[1]} << 64) | numerator[0]) << -shift;
    } else {
        leading = bits_from(shift);
        const auto whole_words = static_cast<std::size_t>(shift / 64);
        for (std::size_t k = 0; k < whole_words && !inexact; ++k) inexact = numerator[k] != 0;
        if (shift % 64 != 0) inexact = inexact || (numerator[whole_words] << (64 - shift % 64)) != 0;
    }
    const exact_uint128 divisor = exact_uint128{count} * (count - 1);
    const exact_uint128 quotient = leading / divisor;
    inexact = inexact || leading % divisor != 0;
    const int unit = shift + window_unit_exponent;
    const auto quotient_high = static_cast<std::uint64_t>(quotient >> 64);
    const int quotient_top = quotient_high != 0 ? 127 - std::countl_zero(quotient_high)
                                                : 63 - std::countl_zero(static_cast<std::uint64_t>(quotient));
    const int top = quotient_top + unit;
    const int half_scale = -(top >> 1);
    const double scaled_variance = round_to_double(false, quotient, unit + 2 * half_scale, inexact);
    return std::ldexp(std::sqrt(scaled_variance), -half_scale);
}

}  // namespace stepavg
