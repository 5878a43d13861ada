#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "reading/compressed/inflater.hpp"

namespace stepavg {

// The bytes inflated of whole members, and how their inflating ended.
struct inflated_members {
    // Free bytes kept before the inflated ones, for a reader that is lent them (lent_bytes) to
    // join the start of a line there: longer than a table's rows as a rule.
    static constexpr std::size_t room_before = std::size_t{32} << 10;

    // The room of the error that a lack of memory gives is had with the members, so that the
    // handler of that lack writes it without asking for memory (a thread that it ends cannot
    // throw on).
    inflated_members() { error.reserve(inflate_errors::no_memory.size()); }
    // Storage that is kept from piece to piece: it is never cleared before it is written.
    std::unique_ptr<char[]> storage;
    // The room for inflated bytes, behind room_before.
    std::size_t capacity = 0;
    std::size_t size = 0;
    // Empty, or why they could not be inflated to their end (the format's reason, as the
    // inflating of the whole stream gives it), after `consumed` of their compressed bytes, in
    // the member that began `member_taken` bytes before (in an earlier piece, where the stream
    // was read on from it).
    std::string error;
    std::size_t consumed = 0;
    std::uint64_t member_taken = 0;

    // Empty again, its storage kept.
    void clear() {
        size = 0;
        error.clear();
        consumed = 0;
        member_taken = 0;
    }
    // The error `why`, found by `engine`.
    void refuse(std::string_view why, const inflater& engine) {
        error = why;
        member_taken = engine.taken_of_member();
    }
    // Room for `count` bytes behind those held; the storage grows as it must.
    char* room_for(std::size_t count);
    // The inflated bytes.
    char* data() const { return storage ? storage.get() + room_before : nullptr; }
};

// Inflates whole zstd frames `compressed` at once into `into`, with the window limit of the
// stream's inflater: the bytes produced, or nothing where the library refuses them (or this
// build has no zstd); it needs no window of its own, as it writes straight into `into`.
[[nodiscard]] std::optional<std::size_t> inflate_zstd_frames_at_once(std::span<const char> compressed,
                                                                     std::span<char> into);

// Inflates `compressed`, BGZF blocks sized by their headers, each whole at once (ISA-L's one-shot
// inflate, or libdeflate in a build without ISA-L) and checked against its trailer, into `into`
// (cleared first, room for `inflated_bound` bytes): true when every block was, all bytes then
// consumed; false at the first block refused (damaged, or sized by a BSIZE that lies), and in a
// build without either library, `into` then holding nothing of use.
[[nodiscard]] bool inflate_bgzf_blocks_at_once(std::span<const char> compressed, std::size_t inflated_bound,
                                               inflated_members& into);

// Inflates `compressed`, whole members of `format` one after another, apart from the members
// before them (`behind_a_member`: there were some), into `into` (cleared first), which takes
// `inflated_bound` bytes or, where they give more, as many as they give. The bytes, and an
// error with its place, are those of the format's inflater reading the whole stream: BGZF
// blocks and zstd frames are first inflated each at once (BGZF with ISA-L's one-shot inflate,
// or libdeflate in a build without ISA-L), which needs them whole and is faster; whatever these
// refuse is read again the common way, which tells why.
void inflate_whole_members(compressed_format format, std::span<const char> compressed, bool behind_a_member,
                           std::size_t inflated_bound, inflated_members& into);

}  // namespace stepavg
