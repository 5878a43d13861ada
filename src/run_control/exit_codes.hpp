#pragma once

namespace stepavg::exit_codes {

// A rejected interval count is no error either: callers rely on its 0.
inline constexpr int success = 0;
inline constexpr int too_few_arguments_or_no_data_row = 1;
inline constexpr int file_error = 2;
inline constexpr int out_of_memory = 3;
// --strict found something that the run passed over in silence; the result is written all the same.
inline constexpr int strict_findings = 4;

}  // namespace stepavg::exit_codes
