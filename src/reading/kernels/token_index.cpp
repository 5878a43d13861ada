#include "reading/kernels/token_index.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "reading/character_classes.hpp"
#include "platform/vector_instructions.hpp"

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
#include <immintrin.h>
#endif

namespace stepavg {

namespace {

constexpr std::size_t word_bytes = 64;

// Positions are written this many at a time, whether there are so many or not, so that the
// loop that writes them does not end on a branch that depends on the data.
constexpr std::size_t positions_per_run = 8;

// Bit i is set when byte i of the 64 is white space: blank, or tab to carriage return.
std::uint64_t white_space_bits(const char* bytes) {
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i below_tab = _mm_set1_epi8('\t' - 1);
    const __m128i above_return = _mm_set1_epi8('\r' + 1);
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        // Bytes from 0x80 on compare as negative, so they never fall between tab and carriage return.
        const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(chunk, below_tab), _mm_cmplt_epi8(chunk, above_return));
        const __m128i white = _mm_or_si128(control, _mm_cmpeq_epi8(chunk, blank));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(white))) << (16 * part);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < word_bytes; ++i) bits |= static_cast<std::uint64_t>(is_white_space(bytes[i])) << i;
    return bits;
#endif
}

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
STEPAVG_VECTOR_TARGET inline std::uint64_t white_space_bits_wide(const char* bytes) {
    // The six white-space bytes have six different low halves: looked up by its low half, a
    // byte finds the white-space byte of that half (or 0, which no byte with another low half
    // equals), and it is white space when it is that byte. A byte from 0x80 on looks up 0.
    const __m256i white_of_low_half = _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0,
                                                       ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
    std::uint64_t bits = 0;
    for (int part = 0; part < 2; ++part) {
        const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
        const __m256i white = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(white_of_low_half, chunk), chunk);
        bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(white))) << (32 * part);
    }
    return bits;
}

// For each byte value, the positions of its set bits, lowest first, one per byte.
constexpr std::array<std::uint64_t, 256> make_bit_positions() {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        std::size_t found = 0;
        for (std::uint64_t bit = 0; bit < 8; ++bit)
            if ((value >> bit) & 1U) table[value] |= bit << (8 * found++);
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> bit_positions = make_bit_positions();

// write_positions (below) eight bits at a time: a table gives their positions, which are widened,
// moved by the base and stored in one step each, without a branch.
STEPAVG_VECTOR_TARGET inline std::size_t write_positions_wide(std::uint32_t* out, std::uint32_t base, std::uint64_t bits) {
    std::size_t count = 0;
    __m256i chunk_base = _mm256_set1_epi32(static_cast<int>(base));
    for (std::size_t chunk = 0; chunk < 8; ++chunk) {
        const auto byte = static_cast<std::size_t>((bits >> (8 * chunk)) & 0xFF);
        const __m256i positions = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bit_positions[byte])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + count), _mm256_add_epi32(positions, chunk_base));
        count += static_cast<std::size_t>(std::popcount(byte));
        chunk_base = _mm256_add_epi32(chunk_base, _mm256_set1_epi32(8));
    }
    return count;
}
#endif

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

}  // namespace

void find_token_bounds_plain(token_index& index, const char* from, std::size_t length) {
    build_index<white_space_bits, write_positions>(index, from, length);
}

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
STEPAVG_VECTOR_TARGET void find_token_bounds_vector(token_index& index, const char* from, std::size_t length) {
    build_index<white_space_bits_wide, write_positions_wide>(index, from, length);
}
#endif

void token_index::build(const char* from, const char* end, bool complete_at_end, bounds_finder find_bounds) {
    const auto length = static_cast<std::size_t>(end - from);
    // At most one bound per byte and one behind the last, then a run written whole and the copies.
    const std::size_t capacity = length + 1 + positions_per_run + 2 * last_token_copies;
    if (bounds.size() < capacity) bounds.resize(capacity);
    origin = from;
    covered_end = end;
    next = 0;
    find_bounds(*this, from, length);
    // One that ends right at `end` may go on.
    if (count > 0 && !complete_at_end && end_of(count - 1) == end) --count;
    for (std::size_t copy = count; count > 0 && copy < count + last_token_copies; ++copy) {
        bounds[2 * copy] = bounds[2 * (count - 1)];
        bounds[2 * copy + 1] = bounds[2 * count - 1];
    }
}

}  // namespace stepavg
