#pragma once

#include "averaging/averaging_layout.hpp"
#include "run_control/run_settings.hpp"

namespace stepavg {

// What the averaging makes of the rows, by the command line and the detected layout: blocks of
// the interval count's rows or of the calendar's periods, and each column's rules.
averaging_layout layout_of(const run_settings& settings);

}  // namespace stepavg
