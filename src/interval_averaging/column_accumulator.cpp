#include "interval_averaging/column_accumulator.hpp"

namespace stepavg {

// Adding zero for a missing value leaves a sum unchanged (sums are never negative zero), so the
// loop needs no branch on the values. Its vector form needs instructions beyond the first
// x86-64 ones: it is built both ways and the processor's own is chosen when the program loads.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target_clones("avx2", "default")))
#endif
void column_accumulators::add_row(std::span<const double> values) {
    double* const sums = block_sums_.data();
    std::int64_t* const counts = block_counts_.data();
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double value = values[k];
        const bool valid = value > missing_value_threshold;
        sums[k] += valid ? value : 0.0;
        counts[k] += valid ? 1 : 0;
    }
}

}  // namespace stepavg
