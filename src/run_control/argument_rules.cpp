/*
 * Turns the numeric positional arguments into 32-bit counts without a failure path: unusable text
 * comes out as a number, 0 or the smallest one.
 */
#include "run_control/argument_rules.hpp"

#include <cmath>
#include <limits>

#include "reading/character_classes.hpp"
#include "reading/decimal_scanner.hpp"
#include "reading/number_scan.hpp"

namespace stepavg {

interval_count_reading read_interval_count(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && is_white_space(*p)) ++p;
    decimal_scanner scanner(true);
    scanner.feed(p, end);
    scanner.input_ended();
    const double read = scanner.has_digits() ? scanner.value() : 0.0;
    const double value = std::trunc(read);
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    interval_count_reading reading;
    reading.fraction_dropped = value != read;
    reading.too_large = value > highest;
    // The range is tested on the double first, since converting one outside it is undefined
    // behaviour. "3e9" sets too_large and gives -2147483648; "2.9" gives 2 and sets
    // fraction_dropped.
    reading.count = value >= lowest && value <= highest ? static_cast<std::int32_t>(value)
                                                        : std::numeric_limits<std::int32_t>::min();
    return reading;
}

std::int32_t count_argument(std::string_view text) {
    const integer_scan_result read = scan_integer(text);
    return read.stored ? read.value : 0;
}

}  // namespace stepavg
