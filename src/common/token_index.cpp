#include "common/token_index.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/character_classes.hpp"

namespace stepavg {

namespace {

constexpr std::size_t word_bytes = 64;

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

}  // namespace

void token_index::build(const char* from, const char* end, bool complete_at_end) {
    const auto length = static_cast<std::size_t>(end - from);
    const std::size_t capacity = length / 2 + 2;
    if (starts.size() < capacity) {
        starts.resize(capacity);
        ends.resize(capacity);
    }
    origin = from;
    covered_end = end;
    next = 0;
    std::size_t start_count = 0;
    std::size_t end_count = 0;
    std::uint64_t white_before = 1;  // the byte before `from` counts as white space
    for (std::size_t offset = 0; offset < length; offset += word_bytes) {
        std::uint64_t white = 0;
        if (length - offset >= word_bytes) {
            white = white_space_bits(from + offset);
        } else {
            // The last bytes, padded with white space so that a token running up to `end` ends there.
            char tail[word_bytes];
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, from + offset, length - offset);
            white = white_space_bits(tail);
        }
        const std::uint64_t white_shifted = (white << 1) | white_before;
        std::uint64_t token_starts = ~white & white_shifted;
        std::uint64_t token_ends = white & ~white_shifted;
        white_before = white >> 63;
        const auto base = static_cast<std::uint32_t>(offset);
        while (token_starts != 0) {
            starts[start_count++] = base + static_cast<std::uint32_t>(std::countr_zero(token_starts));
            token_starts &= token_starts - 1;
        }
        while (token_ends != 0) {
            ends[end_count++] = base + static_cast<std::uint32_t>(std::countr_zero(token_ends));
            token_ends &= token_ends - 1;
        }
    }
    // A token still open at the end has a start but no end; one that ends right at `end` may go on.
    count = std::min(start_count, end_count);
    if (count > 0 && !complete_at_end && ends[count - 1] == length) --count;
}

}  // namespace stepavg
