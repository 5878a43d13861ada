#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "reading/compressed/inflater.hpp"

namespace stepavg {

// The bytes inflated of whole members, and how their inflating ended.
struct inflated_members {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    // Empty, or why they could not be inflated to their end (the format's reason, as the
    // inflating of the whole stream gives it), after `consumed` of their compressed bytes.
    std::string error;
    std::size_t consumed = 0;
};

// Inflates `compressed`, whole members of `format` one after another, apart from the members
// before them (`behind_a_member`: there were some), into `inflated_bound` bytes or, where they
// give more, as many as they give. The bytes, and an error with its place, are those of the
// format's inflater reading the whole stream: BGZF blocks are first tried with libdeflate,
// which needs a block whole and is faster, and every block it refuses is read again the
// common way, which tells why.
inflated_members inflate_whole_members(compressed_format format, std::span<const char> compressed, bool behind_a_member,
                                       std::size_t inflated_bound);

}  // namespace stepavg
