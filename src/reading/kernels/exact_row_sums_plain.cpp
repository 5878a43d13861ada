/*
 * Gives the always-inlined counting loop an ordinary out-of-line function to call.
 */
#include "reading/kernels/exact_row_sums.hpp"

namespace stepavg {

void count_exact_windows_plain(const double* values, row_layout rows, exact_window_columns windows) {
    count_exact_windows(values, rows, windows);
}

}  // namespace stepavg
