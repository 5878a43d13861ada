#pragma once

#include <cstdint>
#include <span>

#include "averaging/exact_sum.hpp"
#include "reading/kernels/reading_kernels.hpp"

namespace stepavg {

// Adds the valid values (greater than missing_value_threshold) of `rows` of `values` to the exact
// sums of their columns, `sums[k]` for column k, and counts them in `counts[k]` (unless `counts`
// is null, where the caller counts them otherwise), by the exact row kernel of `kernels`: every rounded(), mean() and exact() value is then bit for bit what
// adding each valid value with exact_sum::add() gives. `values` holds the rows, the first at
// its start; rows.length of `sums` and of `counts` follow. Neither throws nor allocates but where
// exact_sum::add() of a value outside the fast window does.
void add_rows_exactly(std::span<const double> values, row_layout rows, exact_sum* sums, std::int64_t* counts,
                      const reading_kernels& kernels);

}  // namespace stepavg
