#pragma once

#include <cstddef>

#include "common/table_constants.hpp"
#include "platform/vector_instructions.hpp"
#include "reading/kernels/row_sums.hpp"

namespace stepavg {

// The least and greatest valid values of rows taken into `mins` and `maxs`, column k at [k] (the
// plain kernel, the reference of the others). A value replaces an extreme only where it is valid
// (greater than missing_value_threshold, never NaN) and strictly beyond it, so a zero of the other
// sign leaves an extreme as it is and the first valid value replaces an infinite start. Without a
// branch on the values; the rows never share memory with the extremes.
[[gnu::always_inline]] inline void take_valid_extremes(const double* __restrict values, row_layout rows,
                                                       double* __restrict mins, double* __restrict maxs) {
    const std::size_t row_length = rows.length;
    for (std::size_t row = 0; row < rows.count; ++row, values += rows.stride) {
        for (std::size_t k = 0; k < row_length; ++k) {
            const double value = values[k];
            const bool valid = value > missing_value_threshold;
            mins[k] = valid && value < mins[k] ? value : mins[k];
            maxs[k] = valid && maxs[k] < value ? value : maxs[k];
        }
    }
}

// The extremes of the valid values of rows (the plain kernel; see reading_kernels and
// take_valid_extremes).
void take_row_extremes_plain(const double* values, row_layout rows, double* mins, double* maxs);
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// The same with the vector instructions: groups of columns held in registers over the rows.
void take_row_extremes_vector(const double* values, row_layout rows, double* mins, double* maxs);
#endif

}  // namespace stepavg
