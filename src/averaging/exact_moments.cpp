#include "averaging/exact_moments.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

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
    squares_.add(mantissa, (bits >> 63) != 0, position);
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
    exact_value sum = values_.exact();
    trim(sum);
    exact_value squares = squares_.value();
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

}  // namespace stepavg
