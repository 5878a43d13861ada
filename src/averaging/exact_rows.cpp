#include "averaging/exact_rows.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

    exact_window_columns columns() {
        return {
            .high_bits = high_bits.data(), .low_bits = low_bits.data(), .counts = counts.data(), .taken = taken.data()};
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

// Whether every valid value of column `column` of `rows` that lies in the fast window is -0.0,
// as it is where the window of those values sums to zero and the first of them is -0.0. As a
// rule the first one tells.
bool window_holds_only_negative_zeros(const double* values, row_layout rows, std::size_t column) {
    for (std::size_t row = 0; row < rows.count; ++row) {
        const double value = values[row * rows.stride + column];
        if (value > missing_value_threshold && exact_window::split(value).inside)
            if (std::bit_cast<std::uint64_t>(value) != exact_window::sign_bit) return false;
    }
    return true;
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
        // Only a window that sums to zero can hold only -0.0.
        const bool all_negative_zeros =
            high_units == 0 && low_units == 0 && taken > 0 && window_holds_only_negative_zeros(values, rows, k);
        sums[k].add_window(high_units, low_units, static_cast<std::uint32_t>(taken), all_negative_zeros);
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
