/*
 * Finds offsets where a gzip member may begin and inflates the run of members from such an offset
 * into one buffer. The header test is only a filter: bytes inside deflate data can pass it, so an
 * offset found here stays a guess. Inflating keeps its position in `into`, and the returned
 * engine, if there is one, holds the state needed to read on from there.
 */
#include "reading/compressed/guessed_members.hpp"

#include <algorithm>
#include <cstring>

namespace stepavg {

namespace {

constexpr std::size_t fixed_header_length = 10;

// ID1 ID2 CM FLG MTIME(4) XFL OS (RFC 1952): XFL is 0, 2 (best) or 4 (fastest); OS is one of
// the systems 0 to 13, or 255 (unknown).
bool looks_like_a_member_header(const unsigned char* h) {
    constexpr unsigned char reserved_flag_bits = 0xe0;
    constexpr unsigned char last_known_system = 13;
    constexpr unsigned char unknown_system = 255;
    if (h[0] != 0x1f || h[1] != 0x8b || h[2] != 8 || (h[3] & reserved_flag_bits) != 0) return false;
    if (h[8] != 0 && h[8] != 2 && h[8] != 4) return false;
    return h[9] <= last_known_system || h[9] == unknown_system;
}

}  // namespace

std::size_t possible_member_start(std::span<const char> bytes, std::size_t from) {
    // Without this return the unsigned subtraction below would wrap around for fewer than ten
    // bytes.
    if (bytes.size() < fixed_header_length) return bytes.size();
    const std::size_t last_start = bytes.size() - fixed_header_length;
    // Unsigned, since 0x8b would never equal a negative `char`.
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = from; at <= last_start;) {
        // Searches only offsets with a whole header behind them: of 30 bytes, from 5, it looks at
        // 5 to 20.
        const void* const found = std::memchr(data + at, 0x1f, last_start + 1 - at);
        if (found == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data);
        if (looks_like_a_member_header(data + at)) return at;
        // Steps past the rejected byte, which memchr() would otherwise find again forever.
        ++at;
    }
    return bytes.size();
}

std::unique_ptr<inflater> inflate_from_a_member_start(std::span<const char> compressed, bool behind_a_member, bool last,
                                                      std::size_t expected_inflated, std::size_t most_inflated,
                                                      inflated_members& into) {
    constexpr std::size_t least_room = std::size_t{64} << 10;
    into.clear();
    std::unique_ptr<inflater> engine = make_gzip_inflater();
    if (engine == nullptr) {
        into.error = inflate_errors::no_memory;
        return nullptr;
    }
    // Must come before the first step; bytes that begin no member are then refused as data after
    // the last member, not as a wrong gzip header.
    if (behind_a_member) engine->start_behind_a_member();
    // An expectation of 10 KiB asks for 64 KiB, but with `most_inflated` at 1000 for 1000 bytes.
    into.room_for(std::min(most_inflated, std::max(least_room, expected_inflated)));
    for (;;) {
        // Tested before each step, so that a step without progress means missing input, not a full
        // output.
        if (into.size == most_inflated) return engine;
        if (into.capacity == into.size) into.room_for(std::min(least_room, most_inflated - into.size));
        const std::size_t room = std::min(into.capacity, most_inflated) - into.size;
        const inflate_step step =
            engine->inflate(compressed.subspan(into.consumed), std::span<char>(into.data() + into.size, room), last);
        into.consumed += step.consumed;
        into.size += step.produced;
        // Both counts already include this step, as taken_of_member() is measured back from the
        // first byte not consumed.
        if (!step.error.empty()) {
            into.refuse(step.error, *engine);
            return nullptr;
        }
        if (step.consumed == 0 && step.produced == 0) {
            // Input can also run out with bytes left over, such as a lone 0x1f that waits for the
            // rest of its header.
            const bool all_taken = into.consumed == compressed.size();
            if (all_taken && engine->at_member_end()) return nullptr;
            if (!last) return engine;
            into.refuse(inflate_errors::cut_off, *engine);
            return nullptr;
        }
    }
}

}  // namespace stepavg
