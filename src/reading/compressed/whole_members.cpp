#include "reading/compressed/whole_members.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "reading/compressed/member_extent.hpp"

#if STEPAVG_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <new>
#elif STEPAVG_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace stepavg {

char* inflated_members::room_for(std::size_t count) {
    if (capacity - size < count) {
        // Empty, it takes what is asked for: the bound of the members, as a rule all they need;
        // else half as much again, as a guess of the members' size was short.
        const std::size_t grown = size == 0 ? count : std::max(size + count, capacity + capacity / 2);
        std::unique_ptr<char[]> more = std::make_unique_for_overwrite<char[]>(room_before + grown);
        if (size > 0) std::memcpy(more.get() + room_before, data(), size);
        storage = std::move(more);
        capacity = grown;
    }
    return data() + size;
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
            engine->inflate(pending, std::span<char>(into.data() + into.size, into.capacity - into.size), true);
        pending = pending.subspan(step.consumed);
        into.consumed += step.consumed;
        into.size += step.produced;
        if (!step.error.empty()) {
            into.refuse(step.error, *engine);
            return;
        }
        if (step.consumed == 0 && step.produced == 0) {
            // The members were sized by their headers: these bytes end behind the last of them
            // unless they are damaged.
            if (!pending.empty() || !engine->at_member_end()) into.refuse(inflate_errors::cut_off, *engine);
            return;
        }
    }
}

#if STEPAVG_HAVE_ISAL || STEPAVG_HAVE_LIBDEFLATE

std::uint32_t little_endian_32(const char* p) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(p[k]);
    return value;
}

// The deflate data of a gzip member held whole, inflated at once with the library of the build
// that is fastest at it: ISA-L's one-shot inflate where the build has ISA-L (faster than
// libdeflate on the benchmark's BGZF blocks, bench/README.md), else libdeflate.
class whole_deflate_inflater {
public:
#if STEPAVG_HAVE_ISAL
    // The state holds the decoding tables (85 KiB in ISA-L 2.30): on the heap.
    whole_deflate_inflater() : state_(new (std::nothrow) inflate_state) {}
    bool ready() const { return state_ != nullptr; }
#else
    whole_deflate_inflater() : decompressor_(libdeflate_alloc_decompressor()) {}
    ~whole_deflate_inflater() { libdeflate_free_decompressor(decompressor_); }
    bool ready() const { return decompressor_ != nullptr; }
#endif
    whole_deflate_inflater(const whole_deflate_inflater&) = delete;
    whole_deflate_inflater& operator=(const whole_deflate_inflater&) = delete;

    // `data` into exactly `out`: true when it is one deflate stream that ends where `data`
    // does (a member's trailer follows its deflate data at once) and gives `out.size()` bytes
    // whose CRC-32 is `crc`.
    bool inflate(std::span<const char> data, std::span<char> out, std::uint32_t crc) {
#if STEPAVG_HAVE_ISAL
        isal_inflate_init(state_.get());
        state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
        state_->avail_in = static_cast<std::uint32_t>(data.size());
        state_->next_out = reinterpret_cast<std::uint8_t*>(out.data());
        state_->avail_out = static_cast<std::uint32_t>(out.size());
        state_->crc_flag = ISAL_DEFLATE;
        // What ISA-L read ahead into its bit buffer and did not use is whole bytes of `data`
        // behind the deflate stream.
        return isal_inflate_stateless(state_.get()) == ISAL_DECOMP_OK && state_->total_out == out.size() &&
               state_->avail_in == 0 && state_->read_in_length < 8 &&
               crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(out.data()), out.size()) == crc;
#else
        std::size_t taken = 0;
        std::size_t produced = 0;
        return libdeflate_deflate_decompress_ex(decompressor_, data.data(), data.size(), out.data(), out.size(), &taken,
                                                &produced) == LIBDEFLATE_SUCCESS &&
               taken == data.size() && produced == out.size() && libdeflate_crc32(0, out.data(), produced) == crc;
#endif
    }

private:
#if STEPAVG_HAVE_ISAL
    std::unique_ptr<inflate_state> state_;
#else
    libdeflate_decompressor* decompressor_;
#endif
};

// Each BGZF block inflated whole at once and checked against its trailer; false at the first
// that is refused.
bool inflate_bgzf_blocks(std::span<const char> compressed, std::size_t inflated_bound, inflated_members& into) {
    const std::size_t all = compressed.size();
    whole_deflate_inflater inflater;
    if (!inflater.ready()) return false;
    into.clear();
    into.room_for(inflated_bound);
    while (!compressed.empty()) {
        const member_extent block = extent_of_member(compressed_format::gzip, compressed);
        if (block.found != member_extent::kind::whole || into.capacity - into.size < block.inflated_bound) return false;
        const auto extra_length = static_cast<std::size_t>(static_cast<unsigned char>(compressed[10])) |
                                  (static_cast<std::size_t>(static_cast<unsigned char>(compressed[11])) << 8);
        const std::size_t data_start = 12 + extra_length;
        constexpr std::size_t trailer_length = 8;
        const char* const trailer = compressed.data() + block.compressed_size - trailer_length;
        const std::span<const char> data =
            compressed.subspan(data_start, block.compressed_size - trailer_length - data_start);
        if (!inflater.inflate(data, std::span<char>(into.data() + into.size, block.inflated_bound),
                              little_endian_32(trailer)))
            return false;
        into.size += block.inflated_bound;
        compressed = compressed.subspan(block.compressed_size);
    }
    into.consumed = all;
    return true;
}

#endif

}  // namespace

bool inflate_bgzf_blocks_at_once(std::span<const char> compressed, std::size_t inflated_bound, inflated_members& into) {
#if STEPAVG_HAVE_ISAL || STEPAVG_HAVE_LIBDEFLATE
    return inflate_bgzf_blocks(compressed, inflated_bound, into);
#else
    static_cast<void>(compressed);
    static_cast<void>(inflated_bound);
    into.clear();
    return false;
#endif
}

void inflate_whole_members(compressed_format format, std::span<const char> compressed, bool behind_a_member,
                           std::size_t inflated_bound, inflated_members& into) {
    if (format == compressed_format::gzip && inflate_bgzf_blocks_at_once(compressed, inflated_bound, into)) return;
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
