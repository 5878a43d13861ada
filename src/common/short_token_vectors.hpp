#pragma once

#include <cstddef>
#include <cstdint>

namespace stepavg {

// The short forms of whole tokens read four at a time, with one vector instruction doing for
// four tokens what read_short_decimal_token and read_short_integer_token do for one. They
// accept and decline exactly what those do, and give the same values; where the processor
// lacks the instructions, they are not available and those one-by-one reads serve.
//
// Token i runs from origin + starts[i] to origin + ends[i], is followed by white space, and
// the 8 bytes from its start on must be readable.

// True when this processor has the vector instructions that the reads below need.
bool short_token_vectors_available();

// Reads `count` tokens into `values`. False when any of them is not a short form; `values`
// may then hold anything.
bool read_short_decimal_tokens(const char* origin, const std::uint32_t* starts, const std::uint32_t* ends,
                               std::size_t count, double* values);
bool read_short_integer_tokens(const char* origin, const std::uint32_t* starts, const std::uint32_t* ends,
                               std::size_t count, std::int32_t* values);

}  // namespace stepavg
