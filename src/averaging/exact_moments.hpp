#pragma once

#include <cstdint>
#include <optional>

#include "averaging/exact_sum.hpp"
#include "averaging/fixed_point_digits.hpp"

namespace stepavg {

// The exact sums of some values and of their squares, from which the sample standard
// deviation (divisor n - 1) comes within one unit in the last place of the true value, whatever
// the order of the adds or the grouping of merged parts. Infinities and NaN make it NaN.
class exact_moments {
public:
    // Adds `value` to both sums. Its square is split exactly into two doubles by a fused
    // multiply-add, hi = x * x and lo = fma(x, x, -hi), for x scaled by a power of two where
    // the square would overflow or lo would fall below the subnormals.
    void add(double value) {
        values_.add(value);
        add_square(value);
    }

    // Adds every value that `other` holds, exactly.
    void merge(const exact_moments& other) {
        values_.merge(other.values_);
        squares_.add(other.squares_);
    }

    // The exact sum of the values.
    const exact_sum& values() const { return values_; }

    // The sample standard deviation of the `count` values added; nothing below 2 values.
    std::optional<double> standard_deviation(std::uint64_t count) const;

private:
    // Every square of a double, from 2^-2148 to below 2^2048, and sums of 2^64 of them.
    static constexpr int least_square_exponent = -2148;
    using square_digits = fixed_point_digits<140, least_square_exponent>;

    void add_square(double value);
    // Adds part * 2^scale_exponent to the squares, `part` finite.
    void add_square_part(double part, int scale_exponent);

    exact_sum values_;
    square_digits squares_;
};

}  // namespace stepavg
