#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vector_instructions.hpp"

#include "reading/kernels/short_token_vectors.hpp"

namespace stepavg {

// Where the tokens (runs of characters that are not white space) of a stretch of the input
// buffer begin and end, found 64 bytes at a time: every change between white space and the
// rest is a bound, and they come in turn, a start and an end. With the positions known up
// front, the read of one number no longer waits for the scan of the one before it, so that
// the reads of a row overlap in the processor; the reads themselves stay those of the grammar.
struct token_index {
    // The largest stretch indexed at once.
    static constexpr std::size_t span = std::size_t{64} * 1024;
    // How often the last token's bounds are repeated behind it.
    static constexpr std::size_t last_token_copies = tokens_per_vector_read - 1;

    // Finds the bounds of every token of a stretch: plain, or with the vector instructions,
    // which find the same bounds in fewer steps (see reading_kernels).
    using bounds_finder = void (*)(token_index& index, const char* from, std::size_t length);

    // Indexes [from, end). A token that runs up to `end` is left out unless
    // `complete_at_end`: the bytes behind it may continue it.
    void build(const char* from, const char* end, bool complete_at_end, bounds_finder find_bounds);
    void clear() {
        next = 0;
        count = 0;
        covered_end = nullptr;
    }

    bool has_next() const { return next < count; }
    const char* start_of(std::size_t token) const { return origin + bounds[2 * token]; }
    const char* end_of(std::size_t token) const { return origin + bounds[2 * token + 1]; }
    const char* next_start() const { return start_of(next); }
    const char* next_end() const { return end_of(next); }

    const char* origin = nullptr;
    // Nothing before this needs a new index: the last build looked at every byte up to it.
    const char* covered_end = nullptr;
    // Per token two offsets from the origin: its first byte and the white space behind it. The
    // last token's pair is repeated last_token_copies times behind it, so that a vector read of
    // tokens that starts at any token reaches nothing beyond the stretch.
    std::vector<std::uint32_t> bounds;
    std::size_t next = 0;
    std::size_t count = 0;
};

// The token-bounds kernels: each finds the bounds of [from, from + length) into the index, with
// a count of the whole tokens, as build() needs (see reading_kernels for which runs where).
// One byte at a time, on every processor: the plain reference.
void find_token_bounds_plain(token_index& index, const char* from, std::size_t length);
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// 16 bytes at a time, with the vector instructions of every x86-64 processor.
void find_token_bounds_narrow_vector(token_index& index, const char* from, std::size_t length);
// 32 bytes at a time and the positions of eight bounds in one step: needs
// vector_instructions_available().
void find_token_bounds_vector(token_index& index, const char* from, std::size_t length);
// 64 bytes at a time, the positions of all their bounds packed in one step: needs
// wide_vector_instructions_available().
void find_token_bounds_wide_vector(token_index& index, const char* from, std::size_t length);
#endif

}  // namespace stepavg
