#pragma once

#include <cstddef>
#include <span>

#include "reading/compressed/inflater.hpp"

namespace stepavg {

// Where a member of a compressed input ends, told by its headers alone, so that whole members
// can be inflated apart from each other, on several threads at once: the blocks of BGZF (gzip
// members that carry their size in an extra field) and the frames of zstd (walked block by
// block; skippable frames too). Any other member, one too large to be held whole, and every
// member of xz and bzip2 are `unknown`: those are inflated as one stream.
struct member_extent {
    enum class kind {
        whole,      // the member is held whole, in its first `compressed_size` bytes
        need_more,  // its headers go on beyond the bytes given
        unknown,    // it cannot be told, or it is too large
    };
    kind found = kind::unknown;
    std::size_t compressed_size = 0;
    // At most this many bytes come of inflating it (exactly this many for BGZF and for a zstd
    // frame that tells its size).
    std::size_t inflated_bound = 0;
};

// The most bytes of a member held whole, compressed and inflated: a member that asks for more
// is inflated as a stream, in pieces, in constant memory. The frames of pzstd inflate to
// 8 MiB. Frames held whole, a few in flight and the one read, take the memory of a run on
// many threads up with their size (bench/README.md): the bound keeps the run within the memory
// of the usual frames.
inline constexpr std::size_t largest_whole_member = std::size_t{8} << 20;
inline constexpr std::size_t largest_whole_member_inflated = std::size_t{12} << 20;

// The extent of the member of `format` that `bytes` begins with.
member_extent extent_of_member(compressed_format format, std::span<const char> bytes);

}  // namespace stepavg
