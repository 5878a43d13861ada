#pragma once

#include <cstdint>
#include <string_view>

namespace stepavg {

// The interval count: a decimal number (exponent letters e, E, d and D; text that is not a
// number reads 0) truncated toward zero; a value outside the signed 32-bit range, infinity
// included, gives the smallest 32-bit value, so that it is rejected.
std::int32_t interval_count_argument(std::string_view text);

// The header-row and data-column counts: a decimal integer after optional white space and
// sign, 0 without a digit, saturated to the signed 32-bit range. It never fails.
std::int32_t count_argument(std::string_view text);

}  // namespace stepavg
