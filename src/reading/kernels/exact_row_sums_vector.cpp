#include "reading/kernels/exact_row_sums.hpp"

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
#include <immintrin.h>

namespace stepavg {

namespace {

// The windows of four columns, in registers: each quantity of the four in one.
struct four_windows {
    __m256i high_bits;
    __m256i low_bits;
    __m256i counts;
    __m256i taken;
};

// Stores a quantity of the four columns from `at` on: of all four in a whole group, else of
// the lanes of the columns that there are, where `lanes` has all bits set.
template <bool whole>
STEPAVG_VECTOR_TARGET_INLINE void store_lanes(void* at, __m256i lanes, __m256i quantity) {
    if constexpr (whole) _mm256_storeu_si256(static_cast<__m256i*>(at), quantity);
    else _mm256_maskstore_epi64(static_cast<long long*>(at), lanes, quantity);
}

template <bool whole>
STEPAVG_VECTOR_TARGET_INLINE void store_windows(exact_window_columns windows, std::size_t first, __m256i lanes,
                                                const four_windows& sums) {
    store_lanes<whole>(windows.high_bits + first, lanes, sums.high_bits);
    store_lanes<whole>(windows.low_bits + first, lanes, sums.low_bits);
    store_lanes<whole>(windows.counts + first, lanes, sums.counts);
    store_lanes<whole>(windows.taken + first, lanes, sums.taken);
}

// Four columns from `first` on counted over all the rows in registers: the split of
// exact_window::split() and the tests of count_exact_windows(), lane by lane. A valid value is
// above -998, so that its magnitude is below the window's limit where the value is. A
// comparison with a NaN is false, as in the plain kernel; a mask of all ones is -1 to the counts.
template <bool whole>
STEPAVG_VECTOR_TARGET_INLINE void count_four_columns(const double* values, row_layout rows, std::size_t first,
                                                     __m256i lanes, exact_window_columns windows) {
    static_assert(-missing_value_threshold < exact_window::limit);
    const __m256d threshold = _mm256_set1_pd(missing_value_threshold);
    const __m256d high_splitter = _mm256_set1_pd(exact_window::high_splitter);
    const __m256d low_splitter = _mm256_set1_pd(exact_window::low_splitter);
    const __m256d limit = _mm256_set1_pd(exact_window::limit);
    const __m256i zero = _mm256_setzero_si256();
    four_windows sums{.high_bits = zero, .low_bits = zero, .counts = zero, .taken = zero};
    const double* row_values = values + first;
    for (std::size_t row = 0; row < rows.count; ++row, row_values += rows.stride) {
        const __m256d value = whole ? _mm256_loadu_pd(row_values) : _mm256_maskload_pd(row_values, lanes);
        const __m256d valid = _mm256_cmp_pd(value, threshold, _CMP_GT_OQ);
        const __m256d below_limit = _mm256_cmp_pd(value, limit, _CMP_LT_OQ);
        const __m256d shifted = _mm256_add_pd(value, high_splitter);
        const __m256d low = _mm256_sub_pd(value, _mm256_sub_pd(shifted, high_splitter));
        const __m256d low_shifted = _mm256_add_pd(low, low_splitter);
        const __m256d exact = _mm256_cmp_pd(_mm256_sub_pd(low_shifted, low_splitter), low, _CMP_EQ_OQ);
        const __m256i taken = _mm256_castpd_si256(_mm256_and_pd(_mm256_and_pd(valid, below_limit), exact));
        sums.high_bits = _mm256_add_epi64(sums.high_bits, _mm256_and_si256(_mm256_castpd_si256(shifted), taken));
        sums.low_bits = _mm256_add_epi64(sums.low_bits, _mm256_and_si256(_mm256_castpd_si256(low_shifted), taken));
        sums.counts = _mm256_sub_epi64(sums.counts, _mm256_castpd_si256(valid));
        sums.taken = _mm256_sub_epi64(sums.taken, taken);
    }
    store_windows<whole>(windows, first, lanes, sums);
}

STEPAVG_VECTOR_TARGET void count_exact_windows_vector_kernel(const double* values, row_layout rows,
                                                             exact_window_columns windows) {
    const __m256i all_lanes = _mm256_set1_epi64x(-1);
    std::size_t first = 0;
    for (; first + 4 <= rows.length; first += 4) count_four_columns<true>(values, rows, first, all_lanes, windows);
    if (const std::size_t left = rows.length - first; left > 0) {
        // The lanes of the columns left: those whose index is below `left`.
        const __m256i lanes =
            _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(left)), _mm256_set_epi64x(3, 2, 1, 0));
        count_four_columns<false>(values, rows, first, lanes, windows);
    }
}

}  // namespace

void count_exact_windows_vector(const double* values, row_layout rows, exact_window_columns windows) {
    count_exact_windows_vector_kernel(values, rows, windows);
}

}  // namespace stepavg

#endif
