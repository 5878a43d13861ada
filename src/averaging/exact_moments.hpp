#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "averaging/exact_rounding.hpp"
#include "averaging/exact_sum.hpp"
#include "averaging/fixed_point_digits.hpp"
#include "averaging/on_demand.hpp"

namespace stepavg {

// The exact sums of some values and of their squares, from which the sample standard
// deviation (divisor n - 1) comes within one unit in the last place of the true value, whatever
// the order of the adds or the grouping of merged parts. Infinities and NaN make it NaN.
class exact_moments {
public:
    // Adds `value` to both sums. The square of a value of the exact sums' fast window (below
    // 2^39, every bit at or above 2^-62) is the square of its integer significand, added into a
    // fixed-point window of the squares in a few instructions. Any other square is split exactly
    // into two doubles by a fused multiply-add, hi = x * x and lo = fma(x, x, -hi), for x scaled
    // by a power of two where the square would overflow or lo would fall below the subnormals,
    // into a superaccumulator over every square.
    void add(double value) {
        values_.add(value);
        if (!add_square_in_window(value)) add_square(value);
    }

    // Adds every value that `other` holds, exactly.
    void merge(const exact_moments& other);

    // Makes the sums those of nothing, as sums just made; the superaccumulator is emptied only
    // where a square reached it.
    void clear();

    // The exact sum of the values.
    const exact_sum& values() const { return values_; }

    // The sample standard deviation of the `count` values added; nothing below 2 values.
    std::optional<double> standard_deviation(std::uint64_t count) const;

private:
    // Every square of a double, from 2^-2148 to below 2^2048, and sums of 2^64 of them.
    static constexpr int least_square_exponent = -2148;
    using square_digits = fixed_point_digits<140, least_square_exponent>;
    // The window of the squares, in units of 2^-124, the square of the window's least bit: a
    // square there lies below 2^78, that is 2^202 units, and six words of 64 bits hold sums of
    // far more than 2^64 of them.
    static constexpr int window_unit_exponent = -124;
    static constexpr std::size_t window_words = 6;
    // The exact sums' fast window: below 2^39, every bit at or above 2^-62.
    static constexpr int window_top_biased_exponent = 1023 + 38;
    static constexpr int window_least_exponent = -62;
    using window_digits = std::array<std::uint64_t, window_words>;

    // Adds the square of a value of the window, or zero's, and says so; false for any other.
    bool add_square_in_window(double value);
    void add_square(double value);
    // Adds part * 2^scale_exponent to the squares, `part` finite.
    void add_square_part(double part, int scale_exponent);
    // The deviation where both sums lie in their windows and the count is below 2^32, which
    // needs no number of more than a few words; nothing where they do not.
    std::optional<double> standard_deviation_in_windows(std::uint64_t count) const;
    // The sum of the squares as one number, for the deviation of any sums.
    exact_value all_squares() const;

    exact_sum values_;
    window_digits window_{};
    // Whether anything was added to squares_, which holds zero (or is not made) until then.
    bool uses_squares_ = false;
    on_demand<square_digits> squares_;
};

inline bool exact_moments::add_square_in_window(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // A zero adds nothing; a subnormal lies below the window.
    if (biased_exponent == 0) return fraction == 0;
    if (biased_exponent > window_top_biased_exponent) return false;
    std::uint64_t significand = fraction | (std::uint64_t{1} << 52);
    const int trailing_zeros = std::countr_zero(significand);
    significand >>= trailing_zeros;
    const int last_place = biased_exponent - 1075 + trailing_zeros;
    if (last_place < window_least_exponent) return false;
    // The square is significand^2 * 2^(2 * last_place): below 2^106 units of 2^0 at a position
    // of at most 200 bits above the window's unit, written into three words from its own.
    const exact_uint128 square = exact_uint128{significand} * significand;
    const int position = 2 * last_place - window_unit_exponent;
    const auto word = static_cast<std::size_t>(position / 64);
    const int bit = position % 64;
    const auto low = static_cast<std::uint64_t>(square);
    const auto high = static_cast<std::uint64_t>(square >> 64);
    // Two shifts for the bits that move to the next word, so that a shift of 0 moves none.
    const std::array<std::uint64_t, 3> pieces = {low << bit, (high << bit) | (low >> 1 >> (63 - bit)),
                                                 high >> 1 >> (63 - bit)};
    exact_uint128 carry = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        carry += exact_uint128{window_[word + k]} + pieces[k];
        window_[word + k] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    for (std::size_t k = word + pieces.size(); carry != 0 && k < window_words; ++k) {
        carry += window_[k];
        window_[k] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    return true;
}

}  // namespace stepavg
