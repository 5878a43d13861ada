#include "reading/kernels/exact_row_sums.hpp"

namespace stepavg {

void add_exact_rows_plain(const double* values, row_layout rows, exact_window_columns windows) {
    add_to_exact_windows(values, rows, windows);
}

}  // namespace stepavg
