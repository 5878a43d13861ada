#pragma once

#include <cstdint>

namespace stepavg {

// How many line feeds lie in [from, end). Counted into bytes, 255 at most at a time, so that
// the compiler turns the count into vector compares on every processor.
inline std::int64_t count_line_ends(const char* from, const char* end) {
    constexpr int most_per_byte = 255;
    std::int64_t total = 0;
    while (end - from >= most_per_byte) {
        std::uint8_t count = 0;
        for (int k = 0; k < most_per_byte; ++k) count = static_cast<std::uint8_t>(count + (from[k] == '\n'));
        total += count;
        from += most_per_byte;
    }
    std::uint8_t count = 0;
    for (; from != end; ++from) count = static_cast<std::uint8_t>(count + (*from == '\n'));
    return total + count;
}

}  // namespace stepavg
