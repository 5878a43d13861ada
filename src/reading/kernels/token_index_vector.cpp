#include "reading/kernels/token_index.hpp"

#include "platform/vector_instructions.hpp"

#if defined(STEPAVG_VECTOR_TARGET_BUILT)

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "reading/kernels/token_bounds_walk.hpp"

namespace stepavg {

namespace {

// Bit i is set when byte i of the 64 is white space: blank, or tab to carriage return. With the
// 16-byte vector instructions that every x86-64 processor has, and so every processor that the
// vector target is built for.
std::uint64_t white_space_bits_narrow(const char* bytes) {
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
}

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

// write_positions (token_bounds_walk.hpp) eight bits at a time: a table gives their positions,
// which are widened, moved by the base and stored in one step each, without a branch.
STEPAVG_VECTOR_TARGET inline std::size_t write_positions_wide(std::uint32_t* out, std::uint32_t base,
                                                              std::uint64_t bits) {
    std::size_t count = 0;
    __m256i chunk_base = _mm256_set1_epi32(static_cast<int>(base));
    for (std::size_t chunk = 0; chunk < 8; ++chunk) {
        const auto byte = static_cast<std::size_t>((bits >> (8 * chunk)) & 0xFF);
        const __m256i positions =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bit_positions[byte])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + count), _mm256_add_epi32(positions, chunk_base));
        count += static_cast<std::size_t>(std::popcount(byte));
        chunk_base = _mm256_add_epi32(chunk_base, _mm256_set1_epi32(8));
    }
    return count;
}
// Each step stores a register of positions, some beyond the count: the walk's room for a run
// written whole must hold them.
static_assert(token_bounds::positions_per_run >= sizeof(__m256i) / sizeof(std::uint32_t));

}  // namespace

void find_token_bounds_narrow_vector(token_index& index, const char* from, std::size_t length) {
    token_bounds::build_index<white_space_bits_narrow, token_bounds::write_positions>(index, from, length);
}

STEPAVG_VECTOR_TARGET void find_token_bounds_vector(token_index& index, const char* from, std::size_t length) {
    token_bounds::build_index<white_space_bits_wide, write_positions_wide>(index, from, length);
}

}  // namespace stepavg

#endif
