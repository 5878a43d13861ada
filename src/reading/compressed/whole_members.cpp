#include "reading/compressed/whole_members.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "reading/compressed/member_extent.hpp"

#if STEPAVG_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace stepavg {

namespace {

// Room for `size` bytes behind the `kept` ones of `into`, which grows as it must.
char* room_behind(inflated_members& into, std::size_t& capacity, std::size_t kept, std::size_t size) {
    if (capacity - kept < size) {
        const std::size_t grown = std::max(kept + size, 2 * capacity);
        std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(grown);
        if (kept > 0) std::memcpy(bytes.get(), into.bytes.get(), kept);
        into.bytes = std::move(bytes);
        capacity = grown;
    }
    return into.bytes.get() + kept;
}

// The common way: the format's inflater over all of them, as it reads a whole stream.
inflated_members inflate_as_a_stream(compressed_format format, std::span<const char> compressed, bool behind_a_member,
                                     std::size_t inflated_bound) {
    inflated_members result;
    std::size_t capacity = 0;
    constexpr std::size_t least_room = std::size_t{64} << 10;
    room_behind(result, capacity, 0, std::max(inflated_bound, least_room));
    const std::unique_ptr<inflater> engine = make_inflater(format);
    if (engine == nullptr) {
        result.error = inflate_errors::no_memory;
        return result;
    }
    if (behind_a_member) engine->start_behind_a_member();
    std::span<const char> pending = compressed;
    for (;;) {
        if (capacity == result.size) room_behind(result, capacity, result.size, least_room);
        const inflate_step step =
            engine->inflate(pending, std::span<char>(result.bytes.get() + result.size, capacity - result.size), true);
        pending = pending.subspan(step.consumed);
        result.consumed += step.consumed;
        result.size += step.produced;
        if (!step.error.empty()) {
            result.error = step.error;
            return result;
        }
        if (step.consumed == 0 && step.produced == 0) {
            // The members were sized by their headers: these bytes end behind the last of them
            // unless they are damaged.
            if (!pending.empty() || !engine->at_member_end()) result.error = "the stream is cut off";
            return result;
        }
    }
}

#if STEPAVG_HAVE_LIBDEFLATE

std::uint32_t little_endian_32(const char* p) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(p[k]);
    return value;
}

// Each BGZF block inflated whole by libdeflate and checked against its trailer; false at the
// first that it refuses.
bool inflate_bgzf_blocks(std::span<const char> compressed, std::size_t inflated_bound, inflated_members& into) {
    libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) return false;
    into.bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(inflated_bound, 1));
    bool inflated = true;
    while (inflated && !compressed.empty()) {
        const member_extent block = extent_of_member(compressed_format::gzip, compressed);
        if (block.found != member_extent::kind::whole || inflated_bound - into.size < block.inflated_bound) {
            inflated = false;
            break;
        }
        const auto extra_length = static_cast<std::size_t>(static_cast<unsigned char>(compressed[10])) |
                                  (static_cast<std::size_t>(static_cast<unsigned char>(compressed[11])) << 8);
        const std::size_t data_start = 12 + extra_length;
        const char* const trailer = compressed.data() + block.compressed_size - 8;
        std::size_t produced = 0;
        char* const out = into.bytes.get() + into.size;
        inflated = libdeflate_deflate_decompress(decompressor, compressed.data() + data_start,
                                                 block.compressed_size - 8 - data_start, out, block.inflated_bound,
                                                 &produced) == LIBDEFLATE_SUCCESS &&
                   produced == block.inflated_bound && libdeflate_crc32(0, out, produced) == little_endian_32(trailer);
        into.size += produced;
        compressed = compressed.subspan(block.compressed_size);
    }
    libdeflate_free_decompressor(decompressor);
    into.consumed = 0;
    return inflated;
}

#endif

}  // namespace

inflated_members inflate_whole_members(compressed_format format, std::span<const char> compressed, bool behind_a_member,
                                       std::size_t inflated_bound) {
#if STEPAVG_HAVE_LIBDEFLATE
    if (format == compressed_format::gzip) {
        inflated_members result;
        if (inflate_bgzf_blocks(compressed, inflated_bound, result)) {
            result.consumed = compressed.size();
            return result;
        }
    }
#endif
    return inflate_as_a_stream(format, compressed, behind_a_member, inflated_bound);
}

}  // namespace stepavg
