#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "common/table_constants.hpp"

namespace stepavg {

// The one place of the rule that a byte 0x1A ends the input, as if the file ended there: how
// many of `bytes` come before the first 0x1A, or all of them when none is among them, and
// whether one was.
struct text_before_end_of_file_byte {
    std::size_t length = 0;
    bool met = false;
};

inline text_before_end_of_file_byte text_before_end_of_file_byte_in(std::span<const char> bytes) {
    if (bytes.empty()) return {};
    const void* const found = std::memchr(bytes.data(), end_of_file_byte, bytes.size());
    if (found == nullptr) return {bytes.size(), false};
    return {static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()), true};
}

}  // namespace stepavg
