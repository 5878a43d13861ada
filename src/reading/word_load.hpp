#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace stepavg {

// The eight bytes from `p` as a word whose lowest byte is the first, on either byte order: the
// reads of short forms, one token at a time and four at a time, count the bytes of a word from
// its low end. The bytes need no alignment.
inline std::uint64_t load_word(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

}  // namespace stepavg
