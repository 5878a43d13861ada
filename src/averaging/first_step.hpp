#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "averaging/time_step_check.hpp"

namespace stepavg {

// The step between the first two data rows in `bytes` (the bytes of a table from its first data
// row on), read as the averaging reads them: the date, `column_count` values, the rest of the
// line dropped, the next date. Nothing when the bytes do not hold two whole dates: a date at
// their end is whole only when `input_ends_there` (the input ends, or a byte 0x1A ends it,
// behind them), as the averaging then reads it.
std::optional<time_step> first_step_in(std::string_view bytes, std::size_t column_count, bool input_ends_there);

}  // namespace stepavg
