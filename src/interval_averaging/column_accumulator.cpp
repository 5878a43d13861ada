#include "interval_averaging/column_accumulator.hpp"

#include "common/vector_instructions.hpp"

namespace stepavg {

namespace {

// Adding zero for a missing value leaves a sum unchanged (sums are never negative zero), so the
// loop needs no branch on the values, and the compiler makes it a vector loop. The rows never
// share memory with the sums.
[[gnu::always_inline]] inline void add_valid_values(const double* __restrict values, std::size_t row_count,
                                                    std::size_t row_length, double* __restrict sums,
                                                    std::int64_t* __restrict counts) {
    for (std::size_t row = 0; row < row_count; ++row, values += row_length) {
        for (std::size_t k = 0; k < row_length; ++k) {
            const double value = values[k];
            const bool valid = value > missing_value_threshold;
            sums[k] += valid ? value : 0.0;
            counts[k] += valid ? 1 : 0;
        }
    }
}

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// The first x86-64 instructions cannot compare doubles into 64-bit masks; the wider ones can.
STEPAVG_VECTOR_TARGET void add_valid_values_wide(const double* values, std::size_t row_count, std::size_t row_length,
                                                 double* sums, std::int64_t* counts) {
    add_valid_values(values, row_count, row_length, sums, counts);
}
#endif

}  // namespace

column_accumulators::column_accumulators() : vector_instructions_(vector_instructions_available()) {}

void column_accumulators::add_rows(std::span<const double> values, std::size_t row_length) {
    const std::size_t row_count = row_length > 0 ? values.size() / row_length : 0;
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
    if (vector_instructions_) {
        add_valid_values_wide(values.data(), row_count, row_length, block_sums_.data(), block_counts_.data());
        return;
    }
#endif
    add_valid_values(values.data(), row_count, row_length, block_sums_.data(), block_counts_.data());
}

}  // namespace stepavg
