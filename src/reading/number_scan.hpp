#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stepavg {

// Reads of one number from the start of a text in memory, by the same grammar as the
// stream reads: white space first, then the number.
template <typename Value>
struct scan_result {
    bool stored = false;      // a number was read
    bool text_ended = false;  // the text ended before a number was stored
    Value value = 0;
    std::size_t consumed = 0;  // characters taken, white space included
};
using number_scan_result = scan_result<double>;
using integer_scan_result = scan_result<std::int32_t>;

number_scan_result scan_number(std::string_view text);
integer_scan_result scan_integer(std::string_view text);

}  // namespace stepavg
