#include "run_control/argument_rules.hpp"

#include <cmath>
#include <limits>

#include "reading/character_classes.hpp"
#include "reading/decimal_scanner.hpp"
#include "reading/number_scan.hpp"

namespace stepavg {

std::int32_t interval_count_argument(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && is_white_space(*p)) ++p;
    decimal_scanner scanner(true);
    scanner.feed(p, end);
    scanner.input_ended();
    const double value = scanner.has_digits() ? std::trunc(scanner.value()) : 0.0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (!(value >= lowest && value <= highest)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t count_argument(std::string_view text) {
    const integer_scan_result read = scan_integer(text);
    return read.stored ? read.value : 0;
}

}  // namespace stepavg
