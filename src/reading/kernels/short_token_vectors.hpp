#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vector_instructions.hpp"

namespace stepavg {

class record_batch;

// The tokens read at once, one in each 64-bit lane of a vector register. A read that starts
// at the last token goes on for this many less one beyond it: the token index repeats the last
// token's bounds for it, and the batch has room for its stores.
inline constexpr std::size_t tokens_per_vector_read = 4;

// The short forms of whole tokens read four at a time, with one vector instruction doing for
// four tokens what read_short_decimal_token and read_short_integer_token do for one. They
// accept what those accept and give the same values, except two rare forms that they decline
// and leave to the general reads: a leading '+', and a point in front of seven digits. They
// need the vector instructions (vector_instructions_available()); elsewhere those one-by-one
// reads serve.
//
// Token i runs from origin + bounds[2 i] to origin + bounds[2 i + 1], is followed by white
// space, and the short_token_limit bytes from its start on must be readable. The bounds are
// read tokens_per_vector_read tokens at a time: they must go on for one less after the last
// with tokens of the same kind.

// Reads `record_count` records, one after the other in the tokens, into the batch's room, and
// returns how many of them, from the first, are short forms throughout; the fields of the
// records behind those may then hold anything.
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
std::size_t read_short_record_tokens(const char* origin, const std::uint32_t* bounds, record_batch& batch,
                                     std::size_t record_count);
// The same with the AVX-512 instructions on the same lanes: needs
// wide_vector_instructions_available().
std::size_t read_short_record_tokens_wide(const char* origin, const std::uint32_t* bounds, record_batch& batch,
                                          std::size_t record_count);
#endif
// The same, one token at a time by the one-token short forms, on every processor.
std::size_t read_short_records_plain(const char* origin, const std::uint32_t* bounds, record_batch& batch,
                                     std::size_t record_count);

}  // namespace stepavg
