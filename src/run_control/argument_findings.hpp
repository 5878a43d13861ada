#pragma once

#include <string_view>

#include "common/findings.hpp"
#include "run_control/argument_rules.hpp"
#include "run_control/command_line.hpp"

namespace stepavg {

// What --strict says of the arguments, which the run takes as they stand.

// An in-file or out-file name before any "--" that begins with "-" and a letter, as an
// option written with one dash too few does ("-quiet"): it is a file name all the same.
void note_names_like_options(const command_line& line, findings& noticed);

// An interval count that the truncation changed ("2.9" gives 2), or that is rejected: below 2,
// or larger than the largest count that can be given. `text` is the argument as given.
void note_interval_count_doubts(std::string_view text, const interval_count_reading& reading, findings& noticed);

}  // namespace stepavg
