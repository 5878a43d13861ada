#pragma once

#include <cstddef>

namespace stepavg {

// Room that every text of format_shortest fits in.
inline constexpr std::size_t shortest_text_capacity = 48;

// Writes a double in the shortest text that reads back as the same double, byte for byte as
// std::to_chars(first, last, value) writes it: the fewest significant digits (the nearest of
// them to the value), in plain notation where that is no longer than exponent notation and in
// exponent notation otherwise (1e+16, 1.5e-07, 1e+100), -0 for negative zero, inf, -inf and
// nan as they are. Returns the length of the text written to `out`, which needs
// shortest_text_capacity bytes; they may all be overwritten, beyond the text too.
std::size_t format_shortest(double value, char* out);

}  // namespace stepavg
