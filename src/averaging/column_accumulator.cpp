#include "averaging/column_accumulator.hpp"

namespace stepavg {

column_accumulators::column_accumulators(const reading_kernels& kernels) : add_valid_rows_(kernels.add_rows) {}

void column_accumulators::add_rows(std::span<const double> values, std::size_t row_length, std::size_t row_stride) {
    if (values.size() < row_length || row_stride == 0) return;
    const row_layout rows{(values.size() - row_length) / row_stride + 1, row_length, row_stride};
    add_valid_rows_(values.data(), rows, block_sums_.data(), block_counts_.data());
}

}  // namespace stepavg
