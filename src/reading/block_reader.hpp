#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reading/byte_stream.hpp"
#include "reading/input_source.hpp"
#include "reading/short_number_forms.hpp"

namespace stepavg {

// The first bytes of a stream, read from it already (to tell its format), and whether the
// stream ended within them.
struct stream_start {
    std::span<const char> read_first;
    bool ended = false;
};

// The bytes of the input in one buffer, read in large blocks, from one of four sources: a file
// descriptor read from where it stands, a byte range of a regular file read at its offsets,
// bytes already in memory, or bytes already read from a stream followed by the rest of that
// stream (its descriptor, or the bytes that this process makes). Whatever the source:
// - a byte 0x1A ends the input as if the file ended there;
// - the bytes held, from begin() to limit(), are followed by one zero byte that stops every
//   scan: it is neither white space nor a character of a number, and a scan that stops on it tells by
//   its position that the bytes held end there. The padding behind it lets the short forms
//   load whole words;
// - every byte knows its offset in the file (or stream) it came from.
// A regular file is rewound by a seek. A descriptor that cannot seek (a pipe, a FIFO, a stream
// made in this process) keeps every byte read until its first rewind, which serves them again,
// up to most_kept_for_rewind bytes: there its input reads as ended, and kept_too_much() tells
// why. The other sources are read once.
class block_reader {
public:
    static constexpr std::size_t default_block_size = std::size_t{256} * 1024;
    // The header rows of real tables take a few kilobytes: a stream whose first data row has
    // not come within this many bytes is not kept whole in memory for the rewind.
    static constexpr std::size_t most_kept_for_rewind = std::size_t{16} << 20;

    // The bytes of a regular file from `first` up to `end` (or its end), read at their offsets,
    // so that several readers may read one file at once.
    struct byte_range {
        std::uint64_t first = 0;
        std::uint64_t end = UINT64_MAX;
    };

    // block_size is the size of one read; tests make it tiny so that every token and line end
    // straddles the blocks.

    // The in-file from its first byte: a seekable file read from where its descriptor stands
    // (its start), rewound by a seek; a stream, `start.read_first` (copied now) and then the
    // rest read where it stands, every byte kept until the first rewind.
    [[nodiscard]] static block_reader from_start(const input_source& source, stream_start start = {},
                                                 std::size_t block_size = default_block_size);
    // The bytes of a regular file from `range.first` up to `range.end` (or its end), read at
    // their offsets, so that several readers may read one file at once; no rewind.
    [[nodiscard]] static block_reader of_range(int fd, byte_range range, std::size_t block_size = default_block_size);
    // `bytes` and nothing else, as the bytes of a stream from `offset` on (a chunk of a pipe
    // that another thread read). They are copied block by block, so they must outlive the reads.
    [[nodiscard]] static block_reader in_memory(std::span<const char> bytes, std::uint64_t offset,
                                                std::size_t block_size = default_block_size);
    // `read_already`, the bytes of the stream of `source` from `offset` on, then the rest of
    // that stream read where it stands (the one-thread reads taking over in the middle of a
    // pipe). `read_already` must outlive the reads; no rewind.
    [[nodiscard]] static block_reader taking_over(const input_source& source, std::span<const char> read_already,
                                                  std::uint64_t offset, std::size_t block_size = default_block_size);

    block_reader(block_reader&&) noexcept = default;
    block_reader& operator=(block_reader&&) = delete;
    block_reader(const block_reader&) = delete;
    block_reader& operator=(const block_reader&) = delete;

    // Reads another range of the same file from its start, in the buffer already made.
    void read_range(byte_range range);
    // Reads other bytes in memory, as the bytes of a stream from `offset` on, in the buffer
    // already made; a reader made for bytes in memory only.
    void read_bytes(std::span<const char> bytes, std::uint64_t offset);

    const char* begin() const { return buffer_.data(); }
    const char* limit() const { return limit_; }
    // True once the source has nothing more: its end, a byte 0x1A or a read error was met.
    bool ended() const { return source_ended_; }
    bool ends_at(const char* p) const { return p == limit_ && source_ended_; }
    // True once a byte 0x1A ended the input.
    bool met_end_of_file_byte() const { return met_end_of_file_byte_; }
    // True once a read of the file failed for another reason than its end; then the system's
    // error number.
    bool read_error() const { return read_error_; }
    int read_error_number() const { return read_error_number_; }
    // True once an input that cannot seek ended early because most_kept_for_rewind bytes were
    // kept for its rewind; its rewind then fails.
    bool kept_too_much() const { return kept_too_much_; }

    // The offset in the file of a byte held (or of the limit), and back.
    std::uint64_t offset_of(const char* p) const { return buffer_offset_ + static_cast<std::uint64_t>(p - begin()); }
    const char* at_offset(std::uint64_t offset) const { return begin() + (offset - buffer_offset_); }

    // Reads the next block behind the bytes held. The bytes before `cursor` may be dropped and
    // the others move: `cursor` moves with its byte. False when no byte was added; nothing
    // moves once the source has ended.
    [[nodiscard]] bool refill(const char*& cursor);
    // Back to the first byte, which begin() then holds (or, when that is impossible, the input
    // reads as ended). False when impossible: a failed seek is a read error.
    [[nodiscard]] bool rewind();

private:
    enum class rewind_way : std::uint8_t { seek, kept_bytes, none };

    // Nothing read yet from `source`, which is rewound as `rewind`.
    block_reader(const input_source& source, rewind_way rewind, std::size_t block_size);

    // Empties the buffer for the bytes of a new source from `offset` on, with nothing met yet.
    void start_again_at(std::uint64_t offset);
    [[nodiscard]] std::ptrdiff_t read_block(char* into);
    void make_room(std::size_t kept);
    void set_filled(std::size_t filled);

    // The padding behind the stop byte.
    static constexpr std::size_t stop_padding = 16;
    static_assert(stop_padding >= readable_beyond_limit);
    static constexpr std::size_t read_alignment = 64;

    // No descriptor behind the bytes in memory: -1.
    int fd_;
    // A stream that this process makes, read in place of a descriptor.
    byte_stream* made_ = nullptr;
    std::size_t block_size_;
    rewind_way rewind_;
    std::vector<char> buffer_;
    const char* limit_ = nullptr;
    // The bytes in memory not served yet; they come before any read of the descriptor.
    std::span<const char> in_memory_;
    // With a byte range: the offset of the next read, and where the range ends.
    bool reads_at_offsets_ = false;
    std::uint64_t next_offset_ = 0;
    std::uint64_t range_end_ = 0;
    // The file offset of the buffer's first byte.
    std::uint64_t buffer_offset_ = 0;
    bool source_ended_ = false;
    bool met_end_of_file_byte_ = false;
    bool read_error_ = false;
    int read_error_number_ = 0;
    bool kept_too_much_ = false;
};

}  // namespace stepavg
