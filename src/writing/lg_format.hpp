#pragma once

#include <cstddef>

namespace stepavg {

// Room that every text of format_lg fits in.
inline constexpr std::size_t lg_text_capacity = 32;

// Writes a double as the result table shows it ("%lg"): 6 significant digits taken from the
// value's 17-digit decimal expansion with halves rounded away from zero, plain notation for
// decimal exponents from -4 to 5 and exponent notation with three exponent digits otherwise
// (1e+006, 1.23457e-005), trailing zeros and a bare point removed, 1.#INF for infinity.
// Returns the length of the text written to `out`, which needs lg_text_capacity bytes.
std::size_t format_lg(double value, char* out);

}  // namespace stepavg
