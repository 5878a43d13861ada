#pragma once

#include <cstddef>
#include <cstdint>

#include "common/exact_window.hpp"
#include "common/table_constants.hpp"
#include "platform/vector_instructions.hpp"
#include "reading/kernels/row_sums.hpp"

namespace stepavg {

// The fast windows of exact sums for some columns, one array per quantity, column k at [k]:
// what the exact row kernels add the valid values of rows into (see exact_window.hpp). A value
// is valid where it is greater than missing_value_threshold.
struct exact_window_columns {
    // The sums of the high and low patterns of the values taken into the window.
    std::uint64_t* high_bits;
    std::uint64_t* low_bits;
    // The OR of exact_window::zero_sign_bits() of the values taken into the window.
    std::uint64_t* zero_signs;
    // The valid values, in the window or not.
    std::int64_t* counts;
    // The valid values outside the window, which are left to the caller: in their place the
    // window takes nothing. The values taken are counts less these.
    std::int64_t* outside;
};

// The valid values of rows added to the windows of their columns, column after column, the
// five quantities of a column held in registers over the rows (the plain kernel, the reference
// of the others). A missing value adds nothing and is not counted. The rows never share memory
// with the windows; the rows are at most exact_window::capacity.
[[gnu::always_inline]] inline void add_to_exact_windows(const double* values, row_layout rows,
                                                        exact_window_columns windows) {
    for (std::size_t k = 0; k < rows.length; ++k) {
        std::uint64_t high_bits = windows.high_bits[k];
        std::uint64_t low_bits = windows.low_bits[k];
        std::uint64_t zero_signs = windows.zero_signs[k];
        std::int64_t count = windows.counts[k];
        std::int64_t outside = windows.outside[k];
        const double* column_values = values + k;
        for (std::size_t row = 0; row < rows.count; ++row, column_values += rows.stride) {
            const double value = *column_values;
            const bool valid = value > missing_value_threshold;
            const exact_window::split_value parts = exact_window::split(value);
            const bool taken = valid && parts.inside;
            high_bits += taken ? parts.high_bits : 0;
            low_bits += taken ? parts.low_bits : 0;
            zero_signs |= taken ? exact_window::zero_sign_bits(value) : 0;
            count += valid ? 1 : 0;
            outside += valid && !parts.inside ? 1 : 0;
        }
        windows.high_bits[k] = high_bits;
        windows.low_bits[k] = low_bits;
        windows.zero_signs[k] = zero_signs;
        windows.counts[k] = count;
        windows.outside[k] = outside;
    }
}

// The valid values of rows added to the windows of their columns (the plain kernel; see
// reading_kernels and add_to_exact_windows).
void add_exact_rows_plain(const double* values, row_layout rows, exact_window_columns windows);
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// The same with the vector instructions: four columns at a time held in registers over the rows.
void add_exact_rows_vector(const double* values, row_layout rows, exact_window_columns windows);
#endif

}  // namespace stepavg
