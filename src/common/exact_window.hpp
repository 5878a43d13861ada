#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace stepavg::exact_window {

// The fast window of the exact sums: the values that are added as two integer counts of units,
// by exact_sum one at a time and by the exact row kernels a row at a time, which must split a
// value alike for their counts to add up. A value below 2^39 in magnitude whose bits all lie
// at or above 2^-62 (with full precision, every value from 2^-10 up, and all of 12.5, -3.2,
// 1e-3, 1e4 and 0) is split into its multiple of 2^-11 and the rest, each moved by a constant
// into a binade where the doubles are the multiples of its unit, so that their bit patterns are
// integer counts of those units, plus the constant's pattern.

// The units of the two counts, as powers of two.
inline constexpr int high_unit_exponent = -11;
inline constexpr int low_unit_exponent = -62;
// Every value in the window is below this in magnitude.
inline constexpr double limit = 0x1p39;
// value + high_splitter lies in [2^41, 2^42), where the doubles are the multiples of 2^-11;
// the rest lies in [-2^-12, 2^-12], and itself + low_splitter in [2^-10, 2^-9), where the
// doubles are the multiples of 2^-62.
inline constexpr double high_splitter = 0x1.8p41;
inline constexpr double low_splitter = 0x1.8p-10;
// Each count adds a value's pattern, the splitter's pattern with it, which the number of values
// added takes off again, modulo 2^64.
inline constexpr std::uint64_t high_splitter_bits = std::bit_cast<std::uint64_t>(high_splitter);
inline constexpr std::uint64_t low_splitter_bits = std::bit_cast<std::uint64_t>(low_splitter);
inline constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
// The values that one window of counts holds: at most 2^50 units each, so that both counts stay
// below 2^60 in magnitude.
inline constexpr std::uint32_t capacity = std::uint32_t{1} << 10;
static_assert(limit / 0x1p-11 * capacity <= 0x1p60 && 0x1p-12 / 0x1p-62 * capacity <= 0x1p60);

// A value split for the window's counts.
struct split_value {
    // The patterns that the two counts add.
    std::uint64_t high_bits;
    std::uint64_t low_bits;
    // Whether the value lies in the window; the patterns mean nothing where it does not.
    bool inside;
};

// `value` split into its multiple of 2^-11, rounded to the nearest, and the rest, a multiple of
// value's last place and exact: taking the splitter off again is exact, and so is the rest +
// low_splitter exactly when the rest is a multiple of 2^-62, which taking the splitter off once
// more tells. A NaN or an infinity fails the test of the magnitude, a value with bits below
// 2^-62 (a subnormal too) the test of the rest. Without a multiply, nothing here can be fused.
inline split_value split(double value) {
    const double shifted = value + high_splitter;
    const double low = value - (shifted - high_splitter);
    const double low_shifted = low + low_splitter;
    return {.high_bits = std::bit_cast<std::uint64_t>(shifted),
            .low_bits = std::bit_cast<std::uint64_t>(low_shifted),
            .inside = std::fabs(value) < limit && low_shifted - low_splitter == low};
}

// The bits of `value` with the sign bit flipped: zero for -0.0 alone, so that the OR of them over
// the values added is zero exactly when every one was -0.0.
inline std::uint64_t zero_sign_bits(double value) { return std::bit_cast<std::uint64_t>(value) ^ sign_bit; }

}  // namespace stepavg::exact_window
