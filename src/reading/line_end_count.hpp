#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace stepavg {

// How many line feeds lie in [from, end). The bytes go by in stripes of 64, each byte of a
// stripe counted into its own byte lane, up to 255 stripes before the lanes are added up: the
// compiler turns the stripes into whole vector compares on every processor, with no byte left
// over to count one at a time but the tail of the range.
inline std::int64_t count_line_ends(const char* from, const char* end) {
    constexpr std::size_t stripe = 64;
    constexpr std::size_t most_stripes_per_lane = 255;
    std::int64_t total = 0;
    while (static_cast<std::size_t>(end - from) >= stripe) {
        const std::size_t stripes = std::min(static_cast<std::size_t>(end - from) / stripe, most_stripes_per_lane);
        std::array<std::uint8_t, stripe> lanes{};
        for (std::size_t s = 0; s < stripes; ++s, from += stripe) {
            for (std::size_t k = 0; k < stripe; ++k) lanes[k] = static_cast<std::uint8_t>(lanes[k] + (from[k] == '\n'));
        }
        for (const std::uint8_t lane : lanes) total += lane;
    }
    for (; from != end; ++from) total += *from == '\n' ? 1 : 0;
    return total;
}

}  // namespace stepavg
