/*
 * Works out, from the headers alone, how many compressed bytes the member or frame at the start of
 * a buffer takes and how much room its inflated bytes need. Nothing is inflated, and no checksum
 * is compared. The entry point at the end picks a parser by format, and each parser answers in one
 * of three ways: whole with both sizes, more bytes needed, or unknown. Every parser checks the
 * buffer's length before it reads a field, so a caller can ask again with a longer buffer from the
 * same start.
 */
#include "reading/compressed/member_extent.hpp"

#include <cstdint>

namespace stepavg {

namespace {

// Goes from the highest byte down, so bytes 34 12 (hex) give 0x1234. The cast keeps a char above
// 0x7f from being sign-extended into the value. The caller must have checked that `at + count`
// lies within `bytes`, and `count` may be at most 8.
std::uint64_t little_endian(std::span<const char> bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t k = count; k-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

member_extent need_more() { return {member_extent::kind::need_more, 0, 0}; }
member_extent unknown() { return {}; }

// Both limits are tested before the narrowing cast, so a huge 64-bit size becomes unknown instead
// of being cut short.
member_extent whole(std::size_t compressed, std::uint64_t inflated) {
    if (compressed > largest_whole_member || inflated > largest_whole_member_inflated) return unknown();
    return {member_extent::kind::whole, compressed, static_cast<std::size_t>(inflated)};
}

// A BGZF block: a gzip member whose only flag is FEXTRA, with the subfield "BC" of two bytes
// that holds the member's size less one; its trailer ends with the inflated size.
member_extent bgzf_block(std::span<const char> bytes) {
    constexpr std::size_t fixed_header = 12;
    constexpr std::size_t trailer = 8;
    constexpr unsigned char only_extra_field = 4;
    if (bytes.size() < fixed_header) return need_more();
    if (static_cast<unsigned char>(bytes[0]) != 0x1f || static_cast<unsigned char>(bytes[1]) != 0x8b || bytes[2] != 8 ||
        static_cast<unsigned char>(bytes[3]) != only_extra_field)
        return unknown();
    const auto extra_length = static_cast<std::size_t>(little_endian(bytes, 10, 2));
    if (bytes.size() < fixed_header + extra_length) return need_more();
    std::size_t member_size = 0;
    // A subfield is two id bytes, a two-byte length and its data. A length that overruns the extra
    // field just ends the loop, as `at` passes the end.
    for (std::size_t at = fixed_header; at + 4 <= fixed_header + extra_length;) {
        const auto length = static_cast<std::size_t>(little_endian(bytes, at + 2, 2));
        if (bytes[at] == 'B' && bytes[at + 1] == 'C' && length == 2 && at + 6 <= fixed_header + extra_length)
            member_size = static_cast<std::size_t>(little_endian(bytes, at + 4, 2)) + 1;
        at += 4 + length;
    }
    // Without a "BC" subfield the size is still 0 and fails here too. Passing this test also keeps
    // `member_size - 4` below from wrapping round.
    if (member_size < fixed_header + extra_length + trailer) return unknown();
    if (bytes.size() < member_size) return need_more();
    return whole(member_size, little_endian(bytes, member_size - 4, 4));
}

// A zstd frame, its header read and its blocks walked by their headers (RFC 8878), or a
// skippable frame.
member_extent zstd_frame(std::span<const char> bytes) {
    constexpr std::uint64_t frame_magic = 0xFD2FB528;
    constexpr std::uint64_t skippable_magic = 0x184D2A50;
    constexpr std::size_t largest_block = std::size_t{128} << 10;
    if (bytes.size() < 8) return need_more();
    const std::uint64_t magic = little_endian(bytes, 0, 4);
    if ((magic & ~std::uint64_t{0xF}) == skippable_magic) {
        // The 8 counts the magic number and the size field; in 64 bits the sum cannot overflow.
        const std::uint64_t size = 8 + little_endian(bytes, 4, 4);
        if (size > largest_whole_member) return unknown();
        if (bytes.size() < size) return need_more();
        return whole(static_cast<std::size_t>(size), 0);
    }
    if (magic != frame_magic) return unknown();
    const auto descriptor = static_cast<unsigned char>(bytes[4]);
    const unsigned content_size_flag = descriptor >> 6;
    const bool single_segment = ((descriptor >> 5) & 1) != 0;
    const bool reserved = ((descriptor >> 3) & 1) != 0;
    const bool checksum = ((descriptor >> 2) & 1) != 0;
    constexpr std::size_t dictionary_id_sizes[] = {0, 1, 2, 4};
    constexpr std::size_t content_size_sizes[] = {0, 2, 4, 8};
    if (reserved) return unknown();
    // A flag of 0 means no size field, except in a single-segment frame, where it means one byte.
    const std::size_t content_size_bytes =
        content_size_flag == 0 && single_segment ? 1 : content_size_sizes[content_size_flag];
    const std::size_t content_size_at = 5 + (single_segment ? 0 : 1) + dictionary_id_sizes[descriptor & 3];
    std::size_t at = content_size_at + content_size_bytes;
    if (bytes.size() < at) return need_more();
    // A frame that asks for a larger window than a stream is allowed is left to the stream,
    // which refuses it: the frame is inflated at once only where a stream would take it.
    if (!single_segment) {
        const auto window_descriptor = static_cast<unsigned char>(bytes[5]);
        const unsigned window_log = 10U + (window_descriptor >> 3U);
        const std::uint64_t window_base = std::uint64_t{1} << window_log;
        // The low three bits add eighths of the base: descriptor 0x0A gives log 11, base 2048 and
        // a window of 2048 + 2 * 256 = 2560.
        const std::uint64_t window = window_base + (window_base / 8) * (window_descriptor & 7U);
        if (window > (std::uint64_t{1} << largest_zstd_window_log)) return unknown();
    }
    bool size_told = content_size_bytes > 0;
    std::uint64_t content_size = size_told ? little_endian(bytes, content_size_at, content_size_bytes) : 0;
    // The two-byte form is stored less 256, so a stored 44 means 300.
    if (content_size_bytes == 2) content_size += 256;
    if (size_told && content_size > largest_whole_member_inflated) return unknown();
    std::uint64_t bound = 0;
    for (;;) {
        // Tested before more bytes are asked for, so an oversized frame is given up early. `bound`
        // counts here even when the header tells the content size.
        if (at > largest_whole_member || bound > largest_whole_member_inflated) return unknown();
        if (bytes.size() < at + 3) return need_more();
        const std::uint64_t header = little_endian(bytes, at, 3);
        const bool last = (header & 1) != 0;
        const auto type = static_cast<unsigned>((header >> 1) & 3);
        const auto size = static_cast<std::size_t>(header >> 3);
        at += 3;
        // No block is larger than that: a frame with one is damaged, and left to the stream.
        if (size > largest_block) return unknown();
        if (type == 0) {
            at += size;
            bound += size;
        } else if (type == 1) {
            // One stored byte is repeated `size` times, so the block takes 1 byte of input however
            // much it inflates to.
            at += 1;
            bound += size;
        } else if (type == 2) {
            at += size;
            // A compressed block's header tells only its compressed size, so the most it may
            // inflate to is counted.
            bound += largest_block;
        } else {
            return unknown();
        }
        if (last) break;
    }
    if (checksum) at += 4;
    // The walk steps over block data without checking that it is there; this covers the last block
    // and the checksum.
    if (bytes.size() < at) return need_more();
    // With no size told, this is an upper bound: two compressed blocks count as 262144 bytes, even
    // if they inflate to less.
    return whole(at, size_told ? content_size : bound);
}

}  // namespace

member_extent extent_of_member(compressed_format format, std::span<const char> bytes) {
    switch (format) {
    case compressed_format::gzip: return bgzf_block(bytes);
    case compressed_format::zstd: return zstd_frame(bytes);
    case compressed_format::xz:
    case compressed_format::bzip2:
    case compressed_format::none: break;
    }
    return unknown();
}

}  // namespace stepavg
