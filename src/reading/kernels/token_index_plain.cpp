#include "reading/kernels/token_index.hpp"

#include <cstddef>
#include <cstdint>

#include "reading/character_classes.hpp"
#include "reading/kernels/token_bounds_walk.hpp"

namespace stepavg {

namespace {

// Bit i is set when byte i of the 64 is white space, by the definition, one byte at a time.
std::uint64_t white_space_bits_plain(const char* bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < token_bounds::word_bytes; ++i)
        bits |= static_cast<std::uint64_t>(is_white_space(bytes[i])) << i;
    return bits;
}

}  // namespace

void find_token_bounds_plain(token_index& index, const char* from, std::size_t length) {
    token_bounds::build_index<white_space_bits_plain, token_bounds::write_positions>(index, from, length);
}

}  // namespace stepavg
