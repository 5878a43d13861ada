/*
 * Gives the always-inlined summing loop an address that a kernel set can hold.
 */
#include "reading/kernels/row_sums.hpp"

namespace stepavg {

void add_rows_plain(const double* values, row_layout rows, double* sums, std::int64_t* counts) {
    add_valid_values(values, rows, sums, counts);
}

}  // namespace stepavg
