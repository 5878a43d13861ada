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
    // A value takes the place of an extreme only where it is valid and beyond it, as
    // add_extreme() takes it (a zero of the other sign leaves the extreme as it is).
    if (extremes_) kernels_->take_row_extremes(values.data(), rows, block_mins_.data(), block_maxs_.data());
    if (keeps_parts()) block_parts_.add_rows_but_sums(values, row_length, row_stride, *kernels_);
}

}  // namespace stepavg
