#pragma once

#include <cstddef>
#include <cstdint>

#include "common/table_constants.hpp"
#include "platform/vector_instructions.hpp"

namespace stepavg {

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

// The valid values of rows added to sums and counts (the plain kernel; see reading_kernels).
void add_rows_plain(const double* values, row_layout rows, double* sums, std::int64_t* counts);
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// The same with the vector instructions: groups of columns held in registers over the rows.
void add_rows_vector(const double* values, row_layout rows, double* sums, std::int64_t* counts);
#endif

}  // namespace stepavg
