#include "reading/kernels/short_token_vectors.hpp"

#include <array>
#include <bit>

#include "common/powers_of_ten.hpp"
#include "platform/vector_instructions.hpp"
#include "reading/kernels/token_index.hpp"
#include "reading/record_batch.hpp"
#include "reading/short_number_forms.hpp"
#include "reading/word_load.hpp"

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
#include <immintrin.h>
#endif

namespace stepavg {

#if defined(STEPAVG_VECTOR_TARGET_BUILT)

namespace {

constexpr std::size_t lanes = tokens_per_vector_read;
static_assert(lanes * sizeof(std::int64_t) == sizeof(__m256i));
// The group that ends a run loads the bounds of up to lanes - 1 tokens beyond it and stores as
// many fields.
static_assert(token_index::last_token_copies >= lanes - 1);
static_assert(record_batch::overrun >= lanes - 1);

// Four tokens, one in each 64-bit lane, moved to the lane's end: the last character in the
// last byte, zeros before the first. Every character has '0' taken off, so that digits are
// their values and the zeros before the token read as leading zero digits.
struct token_lanes {
    __m256i characters;  // the sign cleared to a zero digit
    __m256i lengths;     // the whole token's length, sign included
    __m256i negative;    // all ones where a '-' leads the token
    __m256i too_long;    // all ones where the token is longer than 8 characters
};

STEPAVG_VECTOR_TARGET_INLINE __m256i set_lanes(std::int64_t value) { return _mm256_set1_epi64x(value); }
STEPAVG_VECTOR_TARGET_INLINE __m256i set_bytes(char value) { return _mm256_set1_epi8(value); }
STEPAVG_VECTOR_TARGET_INLINE __m256i zeros() { return _mm256_setzero_si256(); }

// A character less '0', as the lanes hold it.
constexpr char less_zero(char c) { return static_cast<char>(c - '0'); }

// A token's word as a lane holds it.
STEPAVG_VECTOR_TARGET_INLINE std::int64_t load_lane(const char* p) { return static_cast<std::int64_t>(load_word(p)); }

// 10^0 to 10^7, exact in single precision, one in each 32-bit place of a vector register.
constexpr std::array<float, sizeof(__m256) / sizeof(float)> single_powers_of_ten = [] {
    std::array<float, sizeof(__m256) / sizeof(float)> powers{};
    for (std::size_t k = 0; k < powers.size(); ++k) powers[k] = static_cast<float>(exact_powers_of_ten[k]);
    return powers;
}();
// Exact when the largest is: back to double precision it is still the power.
static_assert(static_cast<double>(single_powers_of_ten.back()) == exact_powers_of_ten[single_powers_of_ten.size() - 1]);

// The vector reads take the tokens that the one-by-one reads take, a lane each.
constexpr std::int64_t lane_bytes = static_cast<std::int64_t>(short_token_limit);
static_assert(short_token_limit == sizeof(std::int64_t));

STEPAVG_VECTOR_TARGET_INLINE token_lanes load_tokens(const char* origin, const std::uint32_t* bounds) {
    // Each lane of the bounds holds a start in its low half and an end in its high half.
    const __m256i starts_and_ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bounds));
    const __m256i lengths =
        _mm256_sub_epi64(_mm256_srli_epi64(starts_and_ends, 32), _mm256_blend_epi32(starts_and_ends, zeros(), 0xAA));
    const __m256i words = _mm256_set_epi64x(load_lane(origin + bounds[6]), load_lane(origin + bounds[4]),
                                            load_lane(origin + bounds[2]), load_lane(origin + bounds[0]));
    // Moving a lane left by 8 bits for each byte beyond the token drops what follows it and
    // brings in the zeros; beyond 8 characters nothing is left, and the lane is declined.
    const __m256i to_end = _mm256_slli_epi64(_mm256_sub_epi64(set_lanes(lane_bytes), lengths), 3);
    const __m256i characters = _mm256_sllv_epi64(_mm256_sub_epi8(words, set_bytes('0')), to_end);
    // The sign is the first byte as loaded, and moves with the token to where its first
    // character lands; found beside the move, it does not lengthen the chain of steps.
    const __m256i negative = _mm256_cmpeq_epi64(_mm256_and_si256(words, set_lanes(0xFF)), set_lanes('-'));
    const __m256i sign_character = _mm256_and_si256(negative, _mm256_sllv_epi64(set_lanes(0xFF), to_end));
    return {_mm256_andnot_si256(sign_character, characters), lengths, negative,
            _mm256_cmpgt_epi64(lengths, set_lanes(lane_bytes))};
}

// The digits of each lane as one number; every byte must be a digit (leading zeros included).
// `faults` is not zero in the lanes where one is not.
struct lane_digits {
    __m256i value;
    __m256i faults;
};

STEPAVG_VECTOR_TARGET_INLINE lane_digits digits_value(__m256i digits) {
    // A byte above 9 is left above zero by a saturated subtraction of 9.
    const __m256i not_digits = _mm256_subs_epu8(digits, set_bytes(9));
    // Pairs of digits, pairs of pairs and the two halves are joined.
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i value = _mm256_add_epi64(_mm256_mul_epu32(quads, set_lanes(10000)), _mm256_srli_epi64(quads, 32));
    return {value, not_digits};
}

// All ones where a lane holds no digit: its length is that of its sign and point alone.
STEPAVG_VECTOR_TARGET_INLINE __m256i without_digits(const token_lanes& tokens, __m256i has_point) {
    // The length less one for a sign and one for a point, each all ones (-1) where present.
    return _mm256_cmpeq_epi64(_mm256_add_epi64(_mm256_add_epi64(tokens.lengths, has_point), tokens.negative), zeros());
}

// All ones in the first `used` lanes.
STEPAVG_VECTOR_TARGET_INLINE __m256i first_lanes(std::size_t used) {
    return _mm256_cmpgt_epi64(set_lanes(static_cast<std::int64_t>(used)), _mm256_setr_epi64x(0, 1, 2, 3));
}

// The low 32 bits of each lane, in the first four 32-bit places.
STEPAVG_VECTOR_TARGET_INLINE __m128i low_halves(__m256i lanes_value) {
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lanes_value, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// Reads four tokens and stores their values, all four. Returns what is not zero in the lanes
// of tokens that are not short forms: for the lanes of `integer_lanes` (all ones there), those
// of integers, without a point.
STEPAVG_VECTOR_TARGET_INLINE __m256i read_lanes(const char* origin, const std::uint32_t* bounds,
                                                const std::int64_t* integer_lanes, double* values) {
    const token_lanes tokens = load_tokens(origin, bounds);
    // All ones from the first point of the lane to its end (x | -x sets every bit from the
    // lowest set one up); the digits behind it move one byte down over it, which leaves a zero
    // digit at the end: the value is ten times the number, and one more power of ten divides it.
    const __m256i points = _mm256_cmpeq_epi8(tokens.characters, set_bytes(less_zero('.')));
    const __m256i from_point = _mm256_or_si256(points, _mm256_sub_epi64(zeros(), points));
    const __m256i decimal_places = _mm256_sad_epu8(_mm256_abs_epi8(from_point), zeros());  // bytes of -1 count 1
    const __m256i has_point = _mm256_cmpgt_epi64(decimal_places, zeros());
    const lane_digits digits =
        digits_value(_mm256_blendv_epi8(tokens.characters, _mm256_srli_epi64(tokens.characters, 8), from_point));

    // A permutation of the single powers of ten serves as the table; a point in front of 7
    // digits needs 10^8, and the lane is declined.
    const __m256 powers = _mm256_loadu_ps(single_powers_of_ten.data());
    const __m256d divisors = _mm256_cvtps_pd(
        _mm256_castps256_ps128(_mm256_permutevar8x32_ps(powers, _mm256_castsi128_si256(low_halves(decimal_places)))));
    const __m256i beyond_table = _mm256_cmpeq_epi64(decimal_places, set_lanes(8));
    // A mantissa below 2^52 put into the low bits of 2^52 makes the double 2^52 + mantissa exactly.
    const __m256i two_to_52 = set_lanes(0x4330000000000000);
    const __m256d mantissa =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(digits.value, two_to_52)), _mm256_castsi256_pd(two_to_52));
    const __m256d magnitude = _mm256_div_pd(mantissa, divisors);
    const __m256i sign_bit = _mm256_and_si256(tokens.negative, set_lanes(INT64_MIN));
    const __m256d value = _mm256_xor_pd(magnitude, _mm256_castsi256_pd(sign_bit));
    _mm256_storeu_pd(values, value);
    const __m256i point_in_integer =
        _mm256_and_si256(has_point, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(integer_lanes)));
    return _mm256_or_si256(_mm256_or_si256(digits.faults, _mm256_or_si256(tokens.too_long, beyond_table)),
                           _mm256_or_si256(without_digits(tokens, has_point), point_in_integer));
}

// The first lane whose faults are not zero.
STEPAVG_VECTOR_TARGET_INLINE std::size_t first_faulty_lane(__m256i faults) {
    const auto clean =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(faults, zeros()))));
    return static_cast<std::size_t>(std::countr_zero(~clean));
}

}  // namespace

// The records' fields are one run of tokens, read four at a time whatever record they belong
// to: a narrow table fills whole groups as a wide one does, and the kind of each field comes
// from the batch's integer lanes. The group that ends the run takes tokens beyond it, which are
// readable by the rule above, and stores into the batch's overrun.
STEPAVG_VECTOR_TARGET std::size_t read_short_record_tokens(const char* origin, const std::uint32_t* bounds,
                                                           record_batch& batch, std::size_t record_count) {
    const std::size_t token_count = record_count * batch.field_count();
    double* const values = batch.fields().data();
    const std::int64_t* const integer_lanes = batch.integer_lanes().data();
    for (std::size_t first = 0; first < token_count; first += lanes) {
        __m256i faults = read_lanes(origin, bounds + 2 * first, integer_lanes + first, values + first);
        if (token_count - first < lanes) faults = _mm256_and_si256(faults, first_lanes(token_count - first));
        if (_mm256_testz_si256(faults, faults) == 0) return (first + first_faulty_lane(faults)) / batch.field_count();
    }
    return record_count;
}

namespace {

// 10^0 to 10^7, one in each lane of two registers, as a table of eight looked up by a permutation.
constexpr std::array<double, 2 * lanes> double_powers_of_ten = [] {
    std::array<double, 2 * lanes> powers{};
    for (std::size_t k = 0; k < powers.size(); ++k) powers[k] = exact_powers_of_ten[k];
    return powers;
}();

// The constants of read_lanes_masked, made once for a run of reads: GCC would otherwise make
// some of them again for every group of lanes.
struct masked_read_constants {
    __m256i lane_bytes_lanes, low_byte, minus, zero_digit, point, nine, ones;
    __m256i pair_weights, quad_weights, ten_thousand;
    __m256d low_powers, high_powers, sign_bit;

    STEPAVG_WIDE_VECTOR_TARGET_INLINE static masked_read_constants make() {
        masked_read_constants made{set_lanes(lane_bytes),
                                   set_lanes(0xFF),
                                   set_lanes('-'),
                                   set_bytes('0'),
                                   set_bytes(less_zero('.')),
                                   set_bytes(9),
                                   set_lanes(1),
                                   _mm256_set1_epi16(0x010A),
                                   _mm256_set1_epi32(0x00010064),
                                   set_lanes(10000),
                                   _mm256_loadu_pd(double_powers_of_ten.data()),
                                   _mm256_loadu_pd(double_powers_of_ten.data() + lanes),
                                   _mm256_set1_pd(-0.0)};
        // Values that the compiler cannot see through, held in registers or loaded, never made again.
        for (__m256i* v : {&made.lane_bytes_lanes, &made.low_byte, &made.minus, &made.zero_digit, &made.point,
                           &made.nine, &made.ones, &made.pair_weights, &made.quad_weights, &made.ten_thousand})
            asm("" : "+x"(*v));
        for (__m256d* v : {&made.low_powers, &made.high_powers, &made.sign_bit}) asm("" : "+x"(*v));
        return made;
    }
};

// read_lanes with the AVX-512 instructions on the same four lanes: the tests of each lane go
// into masks, so that the sign, the sign's removal and the faults take fewer steps, the digits
// become a double in one step and the power of ten comes from a table of doubles in one. The
// same values and the same lanes declined. Returns the mask of the lanes declined.
STEPAVG_WIDE_VECTOR_TARGET_INLINE __mmask8 read_lanes_masked(const masked_read_constants& c, const char* origin,
                                                             const std::uint32_t* bounds,
                                                             const std::int64_t* integer_lanes, double* values) {
    const __m256i starts_and_ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bounds));
    const __m256i lengths =
        _mm256_sub_epi64(_mm256_srli_epi64(starts_and_ends, 32), _mm256_blend_epi32(starts_and_ends, zeros(), 0xAA));
    const __m256i words = _mm256_set_epi64x(load_lane(origin + bounds[6]), load_lane(origin + bounds[4]),
                                            load_lane(origin + bounds[2]), load_lane(origin + bounds[0]));
    const __m256i to_end = _mm256_slli_epi64(_mm256_sub_epi64(c.lane_bytes_lanes, lengths), 3);
    const __m256i shifted = _mm256_sllv_epi64(_mm256_sub_epi8(words, c.zero_digit), to_end);
    const __mmask8 negative = _mm256_cmpeq_epi64_mask(_mm256_and_si256(words, c.low_byte), c.minus);
    const __m256i characters =
        _mm256_mask_andnot_epi64(shifted, negative, _mm256_sllv_epi64(c.low_byte, to_end), shifted);
    const __m256i points = _mm256_cmpeq_epi8(characters, c.point);
    const __m256i from_point = _mm256_or_si256(points, _mm256_sub_epi64(zeros(), points));
    const __m256i decimal_places = _mm256_sad_epu8(_mm256_abs_epi8(from_point), zeros());
    const __m256i digits = _mm256_blendv_epi8(characters, _mm256_srli_epi64(characters, 8), from_point);
    const __m256i not_digits = _mm256_subs_epu8(digits, c.nine);
    const __m256i pairs = _mm256_maddubs_epi16(digits, c.pair_weights);
    const __m256i quads = _mm256_madd_epi16(pairs, c.quad_weights);
    const __m256i value = _mm256_add_epi64(_mm256_mul_epu32(quads, c.ten_thousand), _mm256_srli_epi64(quads, 32));
    // A point in front of 7 digits needs 10^8: its lane is declined, whatever the table gives.
    const __m256d divisors = _mm256_permutex2var_pd(c.low_powers, decimal_places, c.high_powers);
    const __m256d magnitude = _mm256_div_pd(_mm256_cvtepu64_pd(value), divisors);
    _mm256_storeu_pd(values, _mm256_mask_xor_pd(magnitude, negative, magnitude, c.sign_bit));

    const __mmask8 has_point = _mm256_test_epi64_mask(decimal_places, decimal_places);
    // The length less one for a point and one for a sign: the count of digits.
    const __m256i less_point = _mm256_mask_sub_epi64(lengths, has_point, lengths, c.ones);
    const __m256i digit_count = _mm256_mask_sub_epi64(less_point, negative, less_point, c.ones);
    const __m256i integer = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(integer_lanes));
    return static_cast<__mmask8>(
        _mm256_test_epi64_mask(not_digits, not_digits) | _mm256_cmpgt_epi64_mask(lengths, c.lane_bytes_lanes) |
        _mm256_cmpeq_epi64_mask(decimal_places, _mm256_slli_epi64(c.ones, 3)) |
        _mm256_testn_epi64_mask(digit_count, digit_count) | _mm256_mask_test_epi64_mask(has_point, integer, integer));
}

}  // namespace

namespace {

constexpr std::size_t wide_lanes = 2 * lanes;
static_assert(wide_lanes * sizeof(std::int64_t) == sizeof(__m512i));

// The constants of read_eight_lanes, made once for a run of reads.
struct eight_lane_constants {
    __m512i lane_bytes_lanes, low_byte, low_half, minus, zero_digit, point, nine, ones;
    __m512i pair_weights, quad_weights, ten_thousand;
    __m512d powers, sign_bit;

    STEPAVG_WIDE_VECTOR_TARGET_INLINE static eight_lane_constants make() {
        eight_lane_constants made{
            _mm512_set1_epi64(lane_bytes), _mm512_set1_epi64(0xFF),  _mm512_set1_epi64(0xFFFFFFFF),
            _mm512_set1_epi64('-'),        _mm512_set1_epi8('0'),    _mm512_set1_epi8(less_zero('.')),
            _mm512_set1_epi8(9),           _mm512_set1_epi64(1),     _mm512_set1_epi16(0x010A),
            _mm512_set1_epi32(0x00010064), _mm512_set1_epi64(10000), _mm512_loadu_pd(double_powers_of_ten.data()),
            _mm512_set1_pd(-0.0)};
        // Values that the compiler cannot see through, held in registers or loaded, never made again.
        for (__m512i* v :
             {&made.lane_bytes_lanes, &made.low_byte, &made.low_half, &made.minus, &made.zero_digit, &made.point,
              &made.nine, &made.ones, &made.pair_weights, &made.quad_weights, &made.ten_thousand})
            asm("" : "+v"(*v));
        for (__m512d* v : {&made.powers, &made.sign_bit}) asm("" : "+v"(*v));
        return made;
    }
};

// Full-width forms of the 512-bit steps whose plain intrinsics GCC 12 writes with an undefined
// value that it then warns of: the same instructions, every lane written.
constexpr __mmask8 all_lanes = 0xFF;
STEPAVG_WIDE_VECTOR_TARGET_INLINE __m512i every_lane_srli(__m512i a, unsigned bits) {
    return _mm512_maskz_srli_epi64(all_lanes, a, bits);
}
STEPAVG_WIDE_VECTOR_TARGET_INLINE __m512i every_lane_slli(__m512i a, unsigned bits) {
    return _mm512_maskz_slli_epi64(all_lanes, a, bits);
}
STEPAVG_WIDE_VECTOR_TARGET_INLINE __m512i every_lane_sllv(__m512i a, __m512i bits) {
    return _mm512_maskz_sllv_epi64(all_lanes, a, bits);
}
STEPAVG_WIDE_VECTOR_TARGET_INLINE __m512i every_lane_mul_epu32(__m512i a, __m512i b) {
    return _mm512_maskz_mul_epu32(all_lanes, a, b);
}
STEPAVG_WIDE_VECTOR_TARGET_INLINE __m512d every_lane_permutexvar_pd(__m512i index, __m512d table) {
    return _mm512_maskz_permutexvar_pd(all_lanes, index, table);
}

// read_lanes_masked on eight tokens at once, in the 64-bit lanes of a 512-bit register: each
// step does for eight what it does for four, so that a group of tokens takes half the
// instructions. The same values and the same lanes declined. Returns the mask of the lanes
// declined.
STEPAVG_WIDE_VECTOR_TARGET_INLINE __mmask8 read_eight_lanes(const eight_lane_constants& c, const char* origin,
                                                            const std::uint32_t* bounds,
                                                            const std::int64_t* integer_lanes, double* values) {
    const __m512i starts_and_ends = _mm512_loadu_si512(bounds);
    const __m512i lengths =
        _mm512_sub_epi64(every_lane_srli(starts_and_ends, 32), _mm512_and_si512(starts_and_ends, c.low_half));
    const __m512i words =
        _mm512_set_epi64(load_lane(origin + bounds[14]), load_lane(origin + bounds[12]), load_lane(origin + bounds[10]),
                         load_lane(origin + bounds[8]), load_lane(origin + bounds[6]), load_lane(origin + bounds[4]),
                         load_lane(origin + bounds[2]), load_lane(origin + bounds[0]));
    const __m512i to_end = every_lane_slli(_mm512_sub_epi64(c.lane_bytes_lanes, lengths), 3);
    const __m512i shifted = every_lane_sllv(_mm512_sub_epi8(words, c.zero_digit), to_end);
    const __mmask8 negative = _mm512_cmpeq_epi64_mask(_mm512_and_si512(words, c.low_byte), c.minus);
    const __m512i characters =
        _mm512_mask_andnot_epi64(shifted, negative, every_lane_sllv(c.low_byte, to_end), shifted);
    const __m512i points = _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(characters, c.point));
    const __m512i from_point = _mm512_or_si512(points, _mm512_sub_epi64(_mm512_setzero_si512(), points));
    const __m512i decimal_places = _mm512_sad_epu8(_mm512_abs_epi8(from_point), _mm512_setzero_si512());
    // From the point on the digits behind it, elsewhere the characters themselves.
    const __m512i digits = _mm512_ternarylogic_epi64(from_point, every_lane_srli(characters, 8), characters, 0xCA);
    const __m512i not_digits = _mm512_subs_epu8(digits, c.nine);
    const __m512i pairs = _mm512_maddubs_epi16(digits, c.pair_weights);
    const __m512i quads = _mm512_madd_epi16(pairs, c.quad_weights);
    const __m512i value = _mm512_add_epi64(every_lane_mul_epu32(quads, c.ten_thousand), every_lane_srli(quads, 32));
    // A point in front of 7 digits needs 10^8: its lane is declined, whatever the table gives.
    const __m512d divisors = every_lane_permutexvar_pd(decimal_places, c.powers);
    const __m512d magnitude = _mm512_div_pd(_mm512_cvtepu64_pd(value), divisors);
    _mm512_storeu_pd(values, _mm512_mask_xor_pd(magnitude, negative, magnitude, c.sign_bit));

    const __mmask8 has_point = _mm512_test_epi64_mask(decimal_places, decimal_places);
    const __m512i less_point = _mm512_mask_sub_epi64(lengths, has_point, lengths, c.ones);
    const __m512i digit_count = _mm512_mask_sub_epi64(less_point, negative, less_point, c.ones);
    __mmask8 taken = _mm512_testn_epi64_mask(not_digits, not_digits);
    taken = _mm512_mask_cmple_epi64_mask(taken, lengths, c.lane_bytes_lanes);
    taken = _mm512_mask_cmpneq_epi64_mask(taken, decimal_places, c.lane_bytes_lanes);
    taken = _mm512_mask_test_epi64_mask(taken, digit_count, digit_count);
    taken = _mm512_mask_testn_epi64_mask(taken, decimal_places, _mm512_loadu_si512(integer_lanes));
    return static_cast<__mmask8>(~taken);
}

}  // namespace

// read_short_record_tokens eight tokens at a time with read_eight_lanes; the last seven at most
// four at a time with read_lanes_masked, so that no read goes further beyond the run than the
// index and the batch allow. The group that ends the run keeps only the faults of its lanes
// within the run.
STEPAVG_WIDE_VECTOR_TARGET std::size_t read_short_record_tokens_wide(const char* origin, const std::uint32_t* bounds,
                                                                     record_batch& batch, std::size_t record_count) {
    const std::size_t token_count = record_count * batch.field_count();
    double* const values = batch.fields().data();
    const std::int64_t* const integer_lanes = batch.integer_lanes().data();
    const auto declined_record = [&](std::size_t first, unsigned faults) {
        return (first + static_cast<std::size_t>(std::countr_zero(faults))) / batch.field_count();
    };
    std::size_t first = 0;
    {
        const eight_lane_constants c = eight_lane_constants::make();
        for (; first + wide_lanes <= token_count; first += wide_lanes) {
            const unsigned faults =
                read_eight_lanes(c, origin, bounds + 2 * first, integer_lanes + first, values + first);
            if (faults != 0) return declined_record(first, faults);
        }
    }
    const masked_read_constants c = masked_read_constants::make();
    for (; first < token_count; first += lanes) {
        const std::size_t left = token_count - first;
        const unsigned within_run = left >= lanes ? 0xFU : (1U << left) - 1;
        const unsigned faults =
            read_lanes_masked(c, origin, bounds + 2 * first, integer_lanes + first, values + first) & within_run;
        if (faults != 0) return declined_record(first, faults);
    }
    return record_count;
}

#endif

}  // namespace stepavg
