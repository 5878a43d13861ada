#include "reading/kernels/order_ranks.hpp"

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <limits>

namespace stepavg {

namespace {

// Up to this many keys are ranked in registers; the count of the keys below each grows with the
// square of the count, and beyond it selection in memory is faster.
constexpr std::size_t most_keys_in_registers = 32;
constexpr std::size_t lanes = 4;

STEPAVG_VECTOR_TARGET_INLINE __m256i greater_of(__m256i a, __m256i b) {
    return _mm256_blendv_epi8(b, a, _mm256_cmpgt_epi64(a, b));
}

// The greatest key whose count of keys below it is at most `most_below`: the key at rank
// most_below, since every key above that one has more than most_below keys below it.
template <std::size_t vectors>
STEPAVG_VECTOR_TARGET_INLINE std::int64_t greatest_with_at_most(const __m256i (&held)[vectors],
                                                                const __m256i (&below)[vectors],
                                                                std::size_t most_below) {
    const __m256i bound = _mm256_set1_epi64x(static_cast<std::int64_t>(most_below) + 1);
    const __m256i least = _mm256_set1_epi64x(std::numeric_limits<std::int64_t>::min());
    __m256i greatest = least;
    for (std::size_t v = 0; v < vectors; ++v) {
        const __m256i taken = _mm256_cmpgt_epi64(bound, below[v]);
        greatest = greater_of(greatest, _mm256_blendv_epi8(least, held[v], taken));
    }
    alignas(32) std::array<std::int64_t, lanes> lane_values{};
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane_values.data()), greatest);
    return *std::max_element(lane_values.begin(), lane_values.end());
}

// The four keys from `first`, the lanes past `count` holding the greatest key, which no held key
// has (only a NaN would): those lanes count below no key and are never taken.
STEPAVG_VECTOR_TARGET_INLINE __m256i four_keys(const std::int64_t* keys, std::size_t first, std::size_t count) {
    const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
    const __m256i outside =
        _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<std::int64_t>(first) + 1),
                           _mm256_sub_epi64(_mm256_set1_epi64x(static_cast<std::int64_t>(count)), lane));
    const __m256i held = _mm256_maskload_epi64(reinterpret_cast<const long long*>(keys + first),
                                               _mm256_andnot_si256(outside, _mm256_set1_epi64x(-1)));
    return _mm256_blendv_epi8(held, _mm256_set1_epi64x(std::numeric_limits<std::int64_t>::max()), outside);
}

// The keys read straight from where they are held: a copy into padded room would make each
// vector load wait for the narrower stores before it.
template <std::size_t vectors>
STEPAVG_VECTOR_TARGET_INLINE ranked_keys rank_in_registers(const std::int64_t* keys, std::size_t count,
                                                           std::size_t rank) {
    __m256i held[vectors];
    __m256i below[vectors];
    for (std::size_t v = 0; v < vectors; ++v) {
        held[v] = four_keys(keys, lanes * v, count);
        below[v] = _mm256_setzero_si256();
    }
    // A compare is -1 where the held key is greater: taking it away counts one more key below.
    for (std::size_t j = 0; j < count; ++j) {
        const __m256i key = _mm256_set1_epi64x(keys[j]);
        for (std::size_t v = 0; v < vectors; ++v)
            below[v] = _mm256_sub_epi64(below[v], _mm256_cmpgt_epi64(held[v], key));
    }
    const std::int64_t at_rank = greatest_with_at_most(held, below, rank);
    const std::int64_t above = rank + 1 < count ? greatest_with_at_most(held, below, rank + 1) : at_rank;
    return {at_rank, above};
}

STEPAVG_VECTOR_TARGET ranked_keys rank_few_keys(const std::int64_t* keys, std::size_t count, std::size_t rank) {
    switch ((count + lanes - 1) / lanes) {
    case 1: return rank_in_registers<1>(keys, count, rank);
    case 2: return rank_in_registers<2>(keys, count, rank);
    case 3: return rank_in_registers<3>(keys, count, rank);
    case 4: return rank_in_registers<4>(keys, count, rank);
    case 5: return rank_in_registers<5>(keys, count, rank);
    case 6: return rank_in_registers<6>(keys, count, rank);
    case 7: return rank_in_registers<7>(keys, count, rank);
    default: return rank_in_registers<8>(keys, count, rank);
    }
}

// For each mask of four valid lanes, the 32-bit lanes that bring the valid 64-bit lanes to the
// front in their order.
constexpr std::array<std::array<std::int32_t, 8>, 16> packing = [] {
    std::array<std::array<std::int32_t, 8>, 16> table{};
    for (std::size_t mask = 0; mask < 16; ++mask) {
        std::size_t front = 0;
        for (std::int32_t lane = 0; lane < 4; ++lane) {
            if ((mask >> lane & 1) == 0) continue;
            table[mask][2 * front] = 2 * lane;
            table[mask][2 * front + 1] = 2 * lane + 1;
            ++front;
        }
    }
    return table;
}();

// The keys of one column over four rows, the valid ones packed behind its count.
STEPAVG_VECTOR_TARGET_INLINE void hold_four_rows(__m256d column, std::int64_t* keys, std::size_t& count) {
    const __m256i bits = _mm256_castpd_si256(column);
    const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), bits);
    const __m256i key = _mm256_xor_si256(bits, _mm256_srli_epi64(negative, 1));
    const auto valid = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_cmp_pd(column, _mm256_set1_pd(missing_value_threshold), _CMP_GT_OQ)));
    const __m256i lanes_of = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packing[valid].data()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + count), _mm256_permutevar8x32_epi32(key, lanes_of));
    count += static_cast<std::size_t>(_mm_popcnt_u32(valid));
}

// Four neighbouring columns from `first`, four rows at a time; the rows beyond the last four
// go by the plain rule.
STEPAVG_VECTOR_TARGET_INLINE void hold_four_columns(const double* values, row_layout rows, std::size_t first,
                                                    held_key_columns held) {
    std::int64_t* const keys[4] = {held.keys[first], held.keys[first + 1], held.keys[first + 2], held.keys[first + 3]};
    std::size_t counts[4] = {held.counts[first], held.counts[first + 1], held.counts[first + 2],
                             held.counts[first + 3]};
    std::size_t row = 0;
    for (; row + 4 <= rows.count; row += 4) {
        const double* const at = values + row * rows.stride + first;
        const __m256d row0 = _mm256_loadu_pd(at);
        const __m256d row1 = _mm256_loadu_pd(at + rows.stride);
        const __m256d row2 = _mm256_loadu_pd(at + 2 * rows.stride);
        const __m256d row3 = _mm256_loadu_pd(at + 3 * rows.stride);
        const __m256d low01 = _mm256_unpacklo_pd(row0, row1);
        const __m256d high01 = _mm256_unpackhi_pd(row0, row1);
        const __m256d low23 = _mm256_unpacklo_pd(row2, row3);
        const __m256d high23 = _mm256_unpackhi_pd(row2, row3);
        hold_four_rows(_mm256_permute2f128_pd(low01, low23, 0x20), keys[0], counts[0]);
        hold_four_rows(_mm256_permute2f128_pd(high01, high23, 0x20), keys[1], counts[1]);
        hold_four_rows(_mm256_permute2f128_pd(low01, low23, 0x31), keys[2], counts[2]);
        hold_four_rows(_mm256_permute2f128_pd(high01, high23, 0x31), keys[3], counts[3]);
    }
    for (std::size_t c = 0; c < 4; ++c) held.counts[first + c] = counts[c];
    if (row < rows.count) {
        const std::size_t columns[4] = {first, first + 1, first + 2, first + 3};
        hold_row_keys_plain(values + row * rows.stride, {rows.count - row, rows.length, rows.stride},
                            {columns, 4, held.keys, held.counts});
    }
}

STEPAVG_VECTOR_TARGET void hold_row_keys_in_groups(const double* values, row_layout rows, held_key_columns held) {
    std::size_t c = 0;
    while (c < held.count) {
        const std::size_t first = held.columns[c];
        // Four listed columns side by side, as in a table whose every column holds its values.
        if (c + 4 <= held.count && held.columns[c + 3] == first + 3) {
            hold_four_columns(values, rows, first, held);
            c += 4;
            continue;
        }
        hold_row_keys_plain(values, rows, {held.columns + c, 1, held.keys, held.counts});
        ++c;
    }
}

}  // namespace

void hold_row_keys_vector(const double* values, row_layout rows, held_key_columns held) {
    hold_row_keys_in_groups(values, rows, held);
}

ranked_keys keys_at_rank_vector(std::int64_t* keys, std::size_t count, std::size_t rank) {
    if (count > most_keys_in_registers) return keys_at_rank_plain(keys, count, rank);
    return rank_few_keys(keys, count, rank);
}

}  // namespace stepavg

#endif
