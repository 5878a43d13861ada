#pragma once

#include <string>

#include "averaging/averaging_layout.hpp"

namespace stepavg {

// What the records show, for the title of the result: "mean values (24 intervals)", "sum
// values (days)", "values (months; mean: 1, 3; sum: 2)" where the columns' statistics differ
// (in the order mean, sum, min, max, count, each with its columns as ranges). The blocks are
// "N intervals", "days", "months", "years" or "years from month M".
std::string describe_blocks(const averaging_layout& layout);

}  // namespace stepavg
