#include "averaging/exact_rows.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/exact_window.hpp"
#include "common/table_constants.hpp"

namespace stepavg {

namespace {

// The windows of a group of columns, on the stack: wider rows are added a group at a time.
constexpr std::size_t group_columns = 64;

struct group_windows {
    std::array<std::uint64_t, group_columns> high_bits;
    std::array<std::uint64_t, group_columns> low_bits;
    std::array<std::int64_t, group_columns> counts;
    std::array<std::int64_t, group_columns> taken;
    std::array<std::int64_t, group_columns> negative_zeros;

    exact_window_columns columns() {
        return {.high_bits = high_bits.data(),
                .low_bits = low_bits.data(),
                .counts = counts.data(),
                .taken = taken.data(),
                .negative_zeros = negative_zeros.data()};
    }
};

// Adds the `outside` valid values of column `column` of `rows` that lie outside the fast window,
// which the kernel left out, one by one: exact_sum::add() sends them past its window alike.
void add_values_outside(const double* values, row_layout rows, std::size_t column, std::int64_t outside,
                        exact_sum& sum) {
    for (std::size_t row = 0; row < rows.count && outside > 0; ++row) {
        const double value = values[row * rows.stride + column];
        if (value > missing_value_threshold && !exact_window::split(value).inside) {
            sum.add(value);
            --outside;
        }
    }
}

// Adds a piece of at most a window's capacity of rows of at most group_columns columns.
void add_piece(const double* values, row_layout rows, exact_sum* sums, std::int64_t* counts,
               const reading_kernels& kernels) {
    group_windows windows;  // every quantity of the columns is set by the kernel
    kernels.count_exact_windows(values, rows, windows.columns());
    for (std::size_t k = 0; k < rows.length; ++k) {
        const std::int64_t taken = windows.taken[k];
        const auto taken_patterns = static_cast<std::uint64_t>(taken);
        const auto high_units =
            static_cast<std::int64_t>(windows.high_bits[k] - taken_patterns * exact_window::high_splitter_bits);
        const auto low_units =
            static_cast<std::int64_t>(windows.low_bits[k] - taken_patterns * exact_window::low_splitter_bits);
        sums[k].add_window(high_units, low_units, static_cast<std::uint32_t>(taken),
                           windows.negative_zeros[k] == taken);
        if (counts != nullptr) counts[k] += windows.counts[k];
        if (taken < windows.counts[k]) add_values_outside(values, rows, k, windows.counts[k] - taken, sums[k]);
    }
}

}  // namespace

void add_rows_exactly(std::span<const double> values, row_layout rows, exact_sum* sums, std::int64_t* counts,
                      const reading_kernels& kernels) {
    for (std::size_t first_row = 0; first_row < rows.count; first_row += exact_window::capacity) {
        const std::size_t piece_rows = std::min<std::size_t>(rows.count - first_row, exact_window::capacity);
        for (std::size_t first = 0; first < rows.length; first += group_columns) {
            const row_layout piece{
                .count = piece_rows, .length = std::min(rows.length - first, group_columns), .stride = rows.stride};
            add_piece(values.data() + first_row * rows.stride + first, piece, sums + first,
                      counts == nullptr ? nullptr : counts + first, kernels);
        }
    }
}

}  // namespace stepavg
