#include "averaging/column_accumulator.hpp"

#include "averaging/exact_rows.hpp"

namespace stepavg {

column_accumulators::column_accumulators(const reading_kernels& kernels) : kernels_(&kernels) {}

void column_accumulators::add_rows(std::span<const double> values, std::size_t row_length, std::size_t row_stride) {
    if (values.size() < row_length || row_stride == 0) return;
    const row_layout rows{(values.size() - row_length) / row_stride + 1, row_length, row_stride};
    const bool exact = kept().exact_sums;
    if (exact) add_rows_exactly(values, rows, block_parts_.sums(), block_counts_.data(), *kernels_);
    else kernels_->add_rows(values.data(), rows, block_sums_.data(), block_counts_.data());
    if (extremes_) add_extremes_of_rows(values, row_length, row_stride);
    if (keeps_parts()) block_parts_.add_rows_but_sums(values, row_length, row_stride);
}

void column_accumulators::add_extremes_of_rows(std::span<const double> values, std::size_t row_length,
                                               std::size_t row_stride) {
    for (std::size_t first = 0; first + row_length <= values.size(); first += row_stride) {
        for (std::size_t k = 0; k < row_length; ++k) {
            if (const double value = values[first + k]; value > missing_value_threshold) add_extreme(k, value);
        }
    }
}

}  // namespace stepavg
