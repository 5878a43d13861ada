#pragma once

#include <cstdint>
#include <vector>

namespace stepavg {

__extension__ using exact_uint128 = unsigned __int128;

// A binary number held exactly: plus or minus `words` (little-endian 32-bit digits of its
// magnitude) times 2^unit_exponent. The exact sums hand their value over in this form, and the
// mean and the standard deviation are worked out on it before they are rounded once.
struct exact_value {
    bool negative = false;
    std::vector<std::uint32_t> words;
    int unit_exponent = 0;
};

// The double nearest to plus or minus (magnitude + d) * 2^unit_exponent, ties to even, where
// `inexact` says that an unknown 0 < d < 1 lies below the unit. An `inexact` value must have at
// least 55 significant bits in `magnitude`, or lie far enough below the smallest subnormal, so
// that the unknown part can only break a tie and never decide one. A value beyond the largest
// double gives the infinity of its sign; a magnitude of 0 with `inexact` false gives +0.0 or
// -0.0 by `negative`.
double round_to_double(bool negative, exact_uint128 magnitude, int unit_exponent, bool inexact);

// The same for an exact_value, with `inexact` as above.
double round_to_double(const exact_value& value, bool inexact = false);

// Drops the zero words at both ends of `value`, keeping its number.
void trim(exact_value& value);

// Expresses `value` in the smaller unit 2^unit_exponent (at most its own), keeping its number:
// room below the unit for the bits of a quotient.
void lower_unit(exact_value& value, int unit_exponent);

// The exponent of the top bit of a magnitude that is not zero: it lies in [2^e, 2^(e+1)).
int top_bit_exponent(const exact_value& value);

// Divides the magnitude of `value` by `divisor` (not 0) in place, the quotient rounded down;
// returns whether the division left a remainder.
[[nodiscard]] bool divide(exact_value& value, std::uint64_t divisor);

// The exact product of the magnitudes of `left` and `right`, with the sign of neither.
exact_value multiply(const exact_value& left, const exact_value& right);

// Multiplies the magnitude of `value` by `factor` in place.
void multiply(exact_value& value, std::uint64_t factor);

// The difference of the magnitudes `larger` - `smaller`, both at the same unit exponent, which
// the caller knows to be at least 0.
exact_value subtract_magnitudes(const exact_value& larger, const exact_value& smaller);

}  // namespace stepavg
