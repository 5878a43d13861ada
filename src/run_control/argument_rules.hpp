#pragma once

#include <cstdint>
#include <string_view>

namespace stepavg {

// The interval count as read, with what the reading passed over, for --strict to tell.
struct interval_count_reading {
    std::int32_t count = 0;
    // The number had a fraction, which the truncation dropped ("2.9" gives 2).
    bool fraction_dropped = false;
    // The number is larger than the largest signed 32-bit value (infinity included).
    bool too_large = false;
};

// The interval count: a decimal number (exponent letters e, E, d and D; text that is not a
// number reads 0) truncated toward zero; a value outside the signed 32-bit range, infinity
// included, gives the smallest 32-bit value, so that it is rejected.
interval_count_reading read_interval_count(std::string_view text);
inline std::int32_t interval_count_argument(std::string_view text) { return read_interval_count(text).count; }

// The header-row and data-column counts: a decimal integer after optional white space and
// sign, 0 without a digit, saturated to the signed 32-bit range. It never fails.
std::int32_t count_argument(std::string_view text);

}  // namespace stepavg
