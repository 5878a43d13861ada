#include "interval_averaging/column_accumulator.hpp"

#include "common/vector_instructions.hpp"

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
#include <immintrin.h>
#endif

namespace stepavg {

namespace {

// Rows of `length` values, the first values of consecutive rows `stride` apart.
struct row_layout {
    std::size_t count;
    std::size_t length;
    std::size_t stride;
};

// Adding zero for a missing value leaves a sum unchanged (sums are never negative zero), so the
// loop needs no branch on the values, and the compiler makes it a vector loop. The rows never
// share memory with the sums.
[[gnu::always_inline]] inline void add_valid_values(const double* __restrict values, row_layout rows,
                                                    double* __restrict sums, std::int64_t* __restrict counts) {
    const std::size_t row_length = rows.length;
    for (std::size_t row = 0; row < rows.count; ++row, values += rows.stride) {
        for (std::size_t k = 0; k < row_length; ++k) {
            const double value = values[k];
            const bool valid = value > missing_value_threshold;
            sums[k] += valid ? value : 0.0;
            counts[k] += valid ? 1 : 0;
        }
    }
}

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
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
STEPAVG_VECTOR_TARGET void add_valid_values_wide(const double* values, row_layout rows, double* sums,
                                                 std::int64_t* counts) {
    // A few rows of a wide table: the loop over the columns.
    constexpr std::size_t few_rows = 4;
    if (rows.count < few_rows) {
        add_valid_values(values, rows, sums, counts);
    } else {
        add_column_groups(values, rows, sums, counts);
    }
}
#endif

}  // namespace

column_accumulators::column_accumulators() : vector_instructions_(vector_instructions_available()) {}

void column_accumulators::add_rows(std::span<const double> values, std::size_t row_length, std::size_t row_stride) {
    if (values.size() < row_length || row_stride == 0) return;
    const row_layout rows{(values.size() - row_length) / row_stride + 1, row_length, row_stride};
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
    if (vector_instructions_) {
        add_valid_values_wide(values.data(), rows, block_sums_.data(), block_counts_.data());
        return;
    }
#endif
    add_valid_values(values.data(), rows, block_sums_.data(), block_counts_.data());
}

}  // namespace stepavg
