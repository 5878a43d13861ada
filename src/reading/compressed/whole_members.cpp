#include "reading/compressed/whole_members.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "reading/compressed/member_extent.hpp"

#if STEPAVG_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace stepavg {

char* inflated_members::room_for(std::size_t count) {
    if (capacity - size < count) {
        // Empty, it takes what is asked for: the bound of the members, as a rule all they need;
        // else half as much again, as a guess of the members' size was short.
        const std::size_t grown = size == 0 ? count : std::max(size + count, capacity + capacity / 2);
        std::unique_ptr<char[]> more = std::make_unique_for_overwrite<char[]>(grown);
        if (size > 0) std::memcpy(more.get(), bytes.get(), size);
        bytes = std::move(more);
        capacity = grown;
    }
    return bytes.get() + size;
}

namespace {

// The common way: the format's inflater over all of them, as it reads a whole stream.
void inflate_as_a_stream(compressed_format format, std::span<const char> compressed, bool behind_a_member,
                         std::size_t inflated_bound, inflated_members& into) {
    constexpr std::size_t least_room = std::size_t{64} << 10;
    into.clear();
    into.room_for(std::max(inflated_bound, least_room));
    const std::unique_ptr<inflater> engine = make_inflater(format);
    if (engine == nullptr) {
        into.error = inflate_errors::no_memory;
        return;
    }
    if (behind_a_member) engine->start_behind_a_member();
    std::span<const char> pending = compressed;
    for (;;) {
        if (into.capacity == into.size) into.room_for(least_room);
        const inflate_step step =
            engine->inflate(pending, std::span<char>(into.bytes.get() + into.size, into.capacity - into.size), true);
        pending = pending.subspan(step.consumed);
        into.consumed += step.consumed;
        into.size += step.produced;
        if (!step.error.empty()) {
            into.error = step.error;
            return;
        }
        if (step.consumed == 0 && step.produced == 0) {
            // The members were sized by their headers: these bytes end behind the last of them
            // unless they are damaged.
            if (!pending.empty() || !engine->at_member_end()) into.error = "the stream is cut off";
            return;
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
    into.clear();
    into.room_for(inflated_bound);
    bool inflated = true;
    while (inflated && !compressed.empty()) {
        const member_extent block = extent_of_member(compressed_format::gzip, compressed);
        if (block.found != member_extent::kind::whole || into.capacity - into.size < block.inflated_bound) {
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
    return inflated;
}

#endif

}  // namespace

void inflate_whole_members(compressed_format format, std::span<const char> compressed, bool behind_a_member,
                           std::size_t inflated_bound, inflated_members& into) {
#if STEPAVG_HAVE_LIBDEFLATE
    if (format == compressed_format::gzip && inflate_bgzf_blocks(compressed, inflated_bound, into)) {
        into.consumed = compressed.size();
        return;
    }
#endif
    if (format == compressed_format::zstd) {
        into.clear();
        const std::optional<std::size_t> produced =
            inflate_zstd_frames_at_once(compressed, std::span<char>(into.room_for(inflated_bound), inflated_bound));
        if (produced) {
            into.size = *produced;
            into.consumed = compressed.size();
            return;
        }
    }
    inflate_as_a_stream(format, compressed, behind_a_member, inflated_bound, into);
}

}  // namespace stepavg
