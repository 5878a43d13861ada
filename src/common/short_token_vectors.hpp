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
// Token i runs from origin + bounds[2 i] to origin + bounds[2 i + 1], is followed by white
// space, and the 8 bytes from its start on must be readable. The bounds are read four tokens at
// a time: they must go on for three tokens after the last with tokens of the same kind.

// Reads a record of `integers.size()` integers, then `numbers.size()` numbers. False when any
// of them is not a short form; the values may then hold anything.
bool read_short_record_tokens(const char* origin, const std::uint32_t* bounds, std::span<std::int32_t> integers,
                              std::span<double> numbers);

}  // namespace stepavg
