#include "reading/kernels/row_sums.hpp"

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
#include <immintrin.h>

namespace stepavg {

namespace {

// `groups` groups of four columns from `first` on, added over all the rows in registers.
template <std::size_t groups>
STEPAVG_VECTOR_TARGET_INLINE void add_four_column_groups(const double* values, row_layout rows, std::size_t first,
                                                         double* sums, std::int64_t* counts) {
    const __m256d threshold = _mm256_set1_pd(missing_value_threshold);
    __m256d group_sums[groups];
    __m256i group_counts[groups];
    for (std::size_t g = 0; g < groups; ++g) {
        group_sums[g] = _mm256_loadu_pd(sums + first + 4 * g);
        group_counts[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts + first + 4 * g));
    }
    for (std::size_t row = 0; row < rows.count; ++row) {
        for (std::size_t g = 0; g < groups; ++g) {
            const __m256d value = _mm256_loadu_pd(values + row * rows.stride + first + 4 * g);
            const __m256d valid = _mm256_cmp_pd(value, threshold, _CMP_GT_OQ);
            group_sums[g] = _mm256_add_pd(group_sums[g], _mm256_and_pd(value, valid));
            group_counts[g] = _mm256_sub_epi64(group_counts[g], _mm256_castpd_si256(valid));  // all ones is -1
        }
    }
    for (std::size_t g = 0; g < groups; ++g) {
        _mm256_storeu_pd(sums + first + 4 * g, group_sums[g]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + first + 4 * g), group_counts[g]);
    }
}

// Many rows of few columns, the way narrow tables come: groups of sixteen, four, two and one
// column stay in registers over all the rows; the compiler's loop above adds row by row in
// memory, where each sum waits for its own store. The comparison is the one above,
// value > threshold, false for NaN.
STEPAVG_VECTOR_TARGET void add_column_groups(const double* values, row_layout rows, double* sums,
                                             std::int64_t* counts) {
    const std::size_t row_count = rows.count;
    const std::size_t row_length = rows.length;
    std::size_t first = 0;
    for (; first + 16 <= row_length; first += 16) add_four_column_groups<4>(values, rows, first, sums, counts);
    for (; first + 4 <= row_length; first += 4) add_four_column_groups<1>(values, rows, first, sums, counts);
    if (first + 2 <= row_length) {
        const __m128d threshold = _mm_set1_pd(missing_value_threshold);
        __m128d group_sums = _mm_loadu_pd(sums + first);
        __m128i group_counts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + first));
        for (std::size_t row = 0; row < row_count; ++row) {
            const __m128d value = _mm_loadu_pd(values + row * rows.stride + first);
            const __m128d valid = _mm_cmp_pd(value, threshold, _CMP_GT_OQ);
            group_sums = _mm_add_pd(group_sums, _mm_and_pd(value, valid));
            group_counts = _mm_sub_epi64(group_counts, _mm_castpd_si128(valid));
        }
        _mm_storeu_pd(sums + first, group_sums);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + first), group_counts);
        first += 2;
    }
    if (first < row_length) {
        double sum = sums[first];
        std::int64_t count = counts[first];
        add_valid_values(values + first, {row_count, 1, rows.stride}, &sum, &count);
        sums[first] = sum;
        counts[first] = count;
    }
}

// The first x86-64 instructions cannot compare doubles into 64-bit masks; the wider ones can.
STEPAVG_VECTOR_TARGET void add_rows_vector_kernel(const double* values, row_layout rows, double* sums,
                                                  std::int64_t* counts) {
    // A few rows of a wide table: the loop over the columns.
    constexpr std::size_t few_rows = 4;
    if (rows.count < few_rows) {
        add_valid_values(values, rows, sums, counts);
    } else {
        add_column_groups(values, rows, sums, counts);
    }
}

}  // namespace

void add_rows_vector(const double* values, row_layout rows, double* sums, std::int64_t* counts) {
    add_rows_vector_kernel(values, rows, sums, counts);
}

}  // namespace stepavg

#endif
