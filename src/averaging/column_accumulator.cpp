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
    double* __restrict mins = block_mins_.data();
    double* __restrict maxs = block_maxs_.data();
    // Without a branch on the values, so that the compiler makes a vector loop of the columns:
    // a value takes the place of an extreme only where it is valid and beyond it, as add_extreme()
    // takes it (a zero of the other sign leaves the extreme as it is).
    for (std::size_t first = 0; first + row_length <= values.size(); first += row_stride) {
        const double* __restrict row = values.data() + first;
        for (std::size_t k = 0; k < row_length; ++k) {
            const double value = row[k];
            const bool valid = value > missing_value_threshold;
            mins[k] = valid && value < mins[k] ? value : mins[k];
            maxs[k] = valid && maxs[k] < value ? value : maxs[k];
        }
    }
}

}  // namespace stepavg
