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

// The white-space byte of each low half, as white_space_bits_wide looks it up, in each 16 bytes.
constexpr std::array<char, token_bounds::word_bytes> white_of_low_halves = [] {
    constexpr std::array<char, 16> of_low_half = {' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0};
    std::array<char, token_bounds::word_bytes> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = of_low_half[i % of_low_half.size()];
    return table;
}();

// white_space_bits_wide with one compare of all 64 bytes into a mask. (The masked forms of the
// intrinsics below leave no lane undefined, which GCC 12 would warn of.)
STEPAVG_WIDE_VECTOR_TARGET inline std::uint64_t white_space_bits_of_word(const char* bytes) {
    const __m512i word = _mm512_loadu_si512(bytes);
    return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(_mm512_loadu_si512(white_of_low_halves.data()), word), word);
}

// The byte positions 0 to 63, one in each byte of a 512-bit register.
constexpr std::array<std::uint8_t, token_bounds::word_bytes> byte_positions = [] {
    std::array<std::uint8_t, token_bounds::word_bytes> positions{};
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<std::uint8_t>(i);
    return positions;
}();

constexpr std::size_t positions_per_store = sizeof(__m512i) / sizeof(std::uint32_t);

// Stores the 16 positions of part `part` of the packed bytes, widened and moved by the base.
template <int part>
STEPAVG_WIDE_VECTOR_TARGET inline void store_sixteen_positions(std::uint32_t* out, __m512i packed, __m512i base) {
    const __m128i bytes = _mm512_maskz_extracti32x4_epi32(0xF, packed, part);
    const __m512i positions = _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes);
    _mm512_storeu_si512(out + part * positions_per_store, _mm512_add_epi32(positions, base));
}

// write_positions for all 64 bits at once: one compress packs the positions of the set bits,
// which are widened and stored 16 at a time. A word of a table holds about 24 bounds, so two
// stores serve as a rule and the branch to the other two is taken seldom.
STEPAVG_WIDE_VECTOR_TARGET inline std::size_t write_positions_packed(std::uint32_t* out, std::uint32_t base,
                                                                     std::uint64_t bits) {
    const auto count = static_cast<std::size_t>(std::popcount(bits));
    const __m512i packed = _mm512_maskz_compress_epi8(bits, _mm512_loadu_si512(byte_positions.data()));
    const __m512i bases = _mm512_set1_epi32(static_cast<int>(base));
    store_sixteen_positions<0>(out, packed, bases);
    store_sixteen_positions<1>(out, packed, bases);
    if (count > 2 * positions_per_store) {
        store_sixteen_positions<2>(out, packed, bases);
        store_sixteen_positions<3>(out, packed, bases);
    }
    return count;
}
// The stores reach this many places beyond the count at most.
static_assert(token_bounds::most_positions_beyond_count >= 4 * positions_per_store);

}  // namespace

void find_token_bounds_narrow_vector(token_index& index, const char* from, std::size_t length) {
    token_bounds::build_index<white_space_bits_narrow, token_bounds::write_positions>(index, from, length);
}

STEPAVG_VECTOR_TARGET void find_token_bounds_vector(token_index& index, const char* from, std::size_t length) {
    token_bounds::build_index<white_space_bits_wide, write_positions_wide>(index, from, length);
}

STEPAVG_WIDE_VECTOR_TARGET void find_token_bounds_wide_vector(token_index& index, const char* from,
                                                              std::size_t length) {
    token_bounds::build_index<white_space_bits_of_word, write_positions_packed>(index, from, length);
}

}  // namespace stepavg

#endif
