#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace stepavg {

// The short forms of whole tokens read four at a time, with one vector instruction doing for
// four tokens what read_short_decimal_token and read_short_integer_token do for one. They
// accept and decline exactly what those do, and give the same values. They need the vector
// instructions (vector_instructions_available()); elsewhere those one-by-one reads serve.
//
// Token i runs from origin + starts[i] to origin + ends[i], is followed by white space, and
// the 8 bytes from its start on must be readable. The positions are read in fours: starts and
// ends must go on for three places after the last token with tokens of the same kind.

// Reads a record of `integers.size()` integers, then `numbers.size()` numbers. False when any
// of them is not a short form; the values may then hold anything.
bool read_short_record_tokens(const char* origin, const std::uint32_t* starts, const std::uint32_t* ends,
                              std::span<std::int32_t> integers, std::span<double> numbers);

}  // namespace stepavg
