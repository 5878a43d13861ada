#include "reading/kernels/row_extremes.hpp"

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
#include <immintrin.h>

namespace stepavg {

namespace {

// min_pd(a, b) is a < b ? a : b and max_pd(a, b) is a > b ? a : b, b where either is NaN or both
// are zero: with the value first and the extreme second, these are the plain kernel's rules once
// the invalid lanes of the value hold the extreme itself.
STEPAVG_VECTOR_TARGET_INLINE void take_extremes_of(__m256d value, __m256d threshold, __m256d& min, __m256d& max) {
    const __m256d valid = _mm256_cmp_pd(value, threshold, _CMP_GT_OQ);
    min = _mm256_min_pd(_mm256_blendv_pd(min, value, valid), min);
    max = _mm256_max_pd(_mm256_blendv_pd(max, value, valid), max);
}

// `groups` groups of four columns from `first` on, taken over all the rows in registers.
template <std::size_t groups>
STEPAVG_VECTOR_TARGET_INLINE void take_four_column_groups(const double* values, row_layout rows, std::size_t first,
                                                          double* mins, double* maxs) {
    const __m256d threshold = _mm256_set1_pd(missing_value_threshold);
    __m256d group_mins[groups];
    __m256d group_maxs[groups];
    for (std::size_t g = 0; g < groups; ++g) {
        group_mins[g] = _mm256_loadu_pd(mins + first + 4 * g);
        group_maxs[g] = _mm256_loadu_pd(maxs + first + 4 * g);
    }
    for (std::size_t row = 0; row < rows.count; ++row) {
        for (std::size_t g = 0; g < groups; ++g) {
            const __m256d value = _mm256_loadu_pd(values + row * rows.stride + first + 4 * g);
            take_extremes_of(value, threshold, group_mins[g], group_maxs[g]);
        }
    }
    for (std::size_t g = 0; g < groups; ++g) {
        _mm256_storeu_pd(mins + first + 4 * g, group_mins[g]);
        _mm256_storeu_pd(maxs + first + 4 * g, group_maxs[g]);
    }
}

// Two columns from `first` on, as the groups of four take theirs.
STEPAVG_VECTOR_TARGET_INLINE void take_two_columns(const double* values, row_layout rows, std::size_t first,
                                                   double* mins, double* maxs) {
    const __m128d threshold = _mm_set1_pd(missing_value_threshold);
    __m128d min = _mm_loadu_pd(mins + first);
    __m128d max = _mm_loadu_pd(maxs + first);
    for (std::size_t row = 0; row < rows.count; ++row) {
        const __m128d value = _mm_loadu_pd(values + row * rows.stride + first);
        const __m128d valid = _mm_cmp_pd(value, threshold, _CMP_GT_OQ);
        min = _mm_min_pd(_mm_blendv_pd(min, value, valid), min);
        max = _mm_max_pd(_mm_blendv_pd(max, value, valid), max);
    }
    _mm_storeu_pd(mins + first, min);
    _mm_storeu_pd(maxs + first, max);
}

// Groups of sixteen, four, two and one column stay in registers over all the rows; the plain
// loop takes row by row in memory, where each extreme waits for its own store.
STEPAVG_VECTOR_TARGET void take_column_groups(const double* values, row_layout rows, double* mins, double* maxs) {
    const std::size_t row_length = rows.length;
    std::size_t first = 0;
    for (; first + 16 <= row_length; first += 16) take_four_column_groups<4>(values, rows, first, mins, maxs);
    for (; first + 4 <= row_length; first += 4) take_four_column_groups<1>(values, rows, first, mins, maxs);
    if (first + 2 <= row_length) {
        take_two_columns(values, rows, first, mins, maxs);
        first += 2;
    }
    if (first < row_length) {
        take_valid_extremes(values + first, {rows.count, 1, rows.stride}, mins + first, maxs + first);
    }
}

STEPAVG_VECTOR_TARGET void take_row_extremes_vector_kernel(const double* values, row_layout rows, double* mins,
                                                           double* maxs) {
    // A few rows of a wide table: the loop over the columns.
    constexpr std::size_t few_rows = 4;
    if (rows.count < few_rows) {
        take_valid_extremes(values, rows, mins, maxs);
    } else {
        take_column_groups(values, rows, mins, maxs);
    }
}

}  // namespace

void take_row_extremes_vector(const double* values, row_layout rows, double* mins, double* maxs) {
    take_row_extremes_vector_kernel(values, rows, mins, maxs);
}

}  // namespace stepavg

#endif
