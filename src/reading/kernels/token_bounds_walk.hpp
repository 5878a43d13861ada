#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reading/kernels/token_index.hpp"

namespace stepavg::token_bounds {

// The walk over a stretch that every token-bounds kernel makes: the kernels differ only in how
// they find the white space of 64 bytes and write the positions of the bounds.

inline constexpr std::size_t word_bytes = 64;

// Positions are written this many at a time, whether there are so many or not, so that the
// loop that writes them does not end on a branch that depends on the data.
inline constexpr std::size_t positions_per_run = 8;

// The most places beyond the count that any kernel's write of the positions of one word's
// bounds may write: a kernel that packs them all at once stores a register's worth for each
// 16 of them, up to one per byte.
inline constexpr std::size_t most_positions_beyond_count = word_bytes;
static_assert(most_positions_beyond_count >= positions_per_run);

// Writes base plus the position of every set bit, lowest first, and returns their count. Up to
// positions_per_run - 1 places beyond the count are written too, with values of no meaning.
[[gnu::always_inline]] inline std::size_t write_positions(std::uint32_t* out, std::uint32_t base, std::uint64_t bits) {
    const auto count = static_cast<std::size_t>(std::popcount(bits));
    for (std::size_t written = 0;; written += positions_per_run) {
        for (std::size_t i = 0; i < positions_per_run; ++i) {
            out[written + i] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
        }
        if (written + positions_per_run >= count) return count;
    }
}

// Finds the bounds of [from, from + length) into the index: `white_space_bits_of` sets bit i
// when byte i of the 64 from its argument is white space; `write_positions_of` does what
// write_positions does.
template <std::uint64_t (*white_space_bits_of)(const char*),
          std::size_t (*write_positions_of)(std::uint32_t*, std::uint32_t, std::uint64_t)>
[[gnu::always_inline]] inline void build_index(token_index& index, const char* from, std::size_t length) {
    std::size_t bound_count = 0;
    // Held in a local: read through the vector after each store, it would be loaded again.
    std::uint32_t* const bounds = index.bounds.data();
    std::uint64_t white_before = 1;  // the byte before `from` counts as white space
    for (std::size_t offset = 0; offset < length; offset += word_bytes) {
        std::uint64_t white = 0;
        if (length - offset >= word_bytes) {
            white = white_space_bits_of(from + offset);
        } else {
            // The last bytes, padded with white space so that a token running up to the end ends there.
            char tail[word_bytes];
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, from + offset, length - offset);
            white = white_space_bits_of(tail);
        }
        const std::uint64_t changes = white ^ ((white << 1) | white_before);
        white_before = white >> 63;
        bound_count += write_positions_of(bounds + bound_count, static_cast<std::uint32_t>(offset), changes);
    }
    // A token still open at the end has a start but no end.
    index.count = bound_count / 2;
}

}  // namespace stepavg::token_bounds
