#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/exact_window.hpp"
#include "common/table_constants.hpp"
#include "platform/vector_instructions.hpp"
#include "reading/kernels/row_sums.hpp"

namespace stepavg {

// The fast windows of exact sums for some columns, one array per quantity, column k at [k]:
// what the exact row kernels count the valid values of rows into (see exact_window.hpp). A
// value is valid where it is greater than missing_value_threshold.
struct exact_window_columns {
    // The sums of the high and low patterns of the values taken into the window.
    std::uint64_t* high_bits;
    std::uint64_t* low_bits;
    // The valid values, in the window or not.
    std::int64_t* counts;
    // The valid values taken into the window. The others, counts less these, lie outside it and
    // are left to the caller: in their place the window takes nothing. Whether the values taken
    // were all -0.0, which makes the sum -0.0, is left to the caller too: only a window whose
    // counts sum to zero needs to know, and then the first value that is not -0.0 tells.
    std::int64_t* taken;
};

// The windows of the valid values of rows, column after column, the quantities of a column
// held in registers over the rows (the plain kernel, the reference of the others): the windows
// are set to those of the rows alone. A missing value adds nothing and is not counted. The rows
// never share memory with the windows; the rows are at most exact_window::capacity.
[[gnu::always_inline]] inline void count_exact_windows(const double* values, row_layout rows,
                                                       exact_window_columns windows) {
    for (std::size_t k = 0; k < rows.length; ++k) {
        std::uint64_t high_bits = 0;
        std::uint64_t low_bits = 0;
        std::int64_t count = 0;
        std::int64_t taken_count = 0;
        const double* column_values = values + k;
        for (std::size_t row = 0; row < rows.count; ++row, column_values += rows.stride) {
            const double value = *column_values;
            const bool valid = value > missing_value_threshold;
            const exact_window::split_value parts = exact_window::split(value);
            const bool taken = valid && parts.inside;
            high_bits += taken ? parts.high_bits : 0;
            low_bits += taken ? parts.low_bits : 0;
            count += valid ? 1 : 0;
            taken_count += taken ? 1 : 0;
        }
        windows.high_bits[k] = high_bits;
        windows.low_bits[k] = low_bits;
        windows.counts[k] = count;
        windows.taken[k] = taken_count;
    }
}

// The windows of the valid values of rows (the plain kernel; see reading_kernels and
// count_exact_windows).
void count_exact_windows_plain(const double* values, row_layout rows, exact_window_columns windows);
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// The same with the vector instructions: four columns at a time held in registers over the rows.
void count_exact_windows_vector(const double* values, row_layout rows, exact_window_columns windows);
#endif

}  // namespace stepavg
