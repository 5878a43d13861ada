/*
 * Gives the inline loop of take_valid_extremes an address that plain_set can hold.
 */
#include "reading/kernels/row_extremes.hpp"

namespace stepavg {

void take_row_extremes_plain(const double* values, row_layout rows, double* mins, double* maxs) {
    take_valid_extremes(values, rows, mins, maxs);
}

}  // namespace stepavg
