#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "reading/input_source.hpp"

namespace stepavg {

// Bytes of a stream, in storage that is never cleared before it is written: a read of a pipe
// fills it straight from the system. Or bytes that the stream lent (lent_bytes), read where
// they stand until cleared.
class stream_bytes {
public:
    const char* data() const { return loan_ ? lent_ : data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator std::span<const char>() const { return {data(), size_}; }

    // Empty, its storage kept, a loan given back.
    void clear();
    void append(std::span<const char> bytes);
    // Room for `count` more bytes behind those held, to be written there and then kept with
    // grow_by(); bytes lent are first copied into the storage.
    char* room_for(std::size_t count);
    void grow_by(std::size_t count) { size_ += count; }
    void shrink_to(std::size_t count) { size_ = count; }
    // In place of the bytes held: `bytes`, lent and kept by `keep`.
    void borrow(std::span<const char> bytes, std::shared_ptr<void> keep);

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    const char* lent_ = nullptr;
    std::shared_ptr<void> loan_;
};

// A stream (a pipe) cut into chunks of whole lines as it is read, one chunk after the other on
// whichever thread comes: each chunk ends with a line end, and the start of the line that a
// read cut off goes on into the next chunk. A byte 0x1A ends the stream there, as in every
// read of the input; so does a read that fails, whose error number is kept. Where the stream
// lends its bytes (the inflating of a compressed in-file), chunks are cut from them where they
// stand, the start of a line from the bytes before joined to them in the room the stream leaves
// there: the one thread that cuts the chunks copies no more than that start.
class stream_chunks {
public:
    // `read_already`: the bytes of the stream from `offset` on that were read before; then, when
    // `goes_on`, the rest of the stream from `source`.
    stream_chunks(const input_source& source, std::span<const char> read_already, std::uint64_t offset, bool goes_on);

    // The next chunk of about `chunk_bytes` bytes into `bytes`, and the stream offset of its
    // first byte into `first`. A line longer than the chunks may make it longer, up to
    // `longest_chunk` bytes; false when it cannot end with a line end within that (or the
    // stream ended): then the chunk holds what was read.
    [[nodiscard]] bool next(stream_bytes& bytes, std::uint64_t& first, std::size_t chunk_bytes);

    // True once the stream has nothing more: its chunks hold all of it.
    bool ended() const { return ended_ && carry_.empty() && held_.bytes.empty(); }
    std::uint64_t offset() const { return offset_; }
    // The system's error number of a read that failed; 0: none.
    int read_error_number() const { return read_error_number_; }
    // True while the stream's descriptor may still bring bytes.
    bool goes_on() const { return !ended_; }
    // The bytes read behind the last chunk: the start of a line that it cut off, and bytes
    // lent and not cut into chunks yet.
    std::vector<char> unchunked() const;

    static constexpr std::size_t longest_chunk = std::size_t{16} << 20;

private:
    // Reads the stream's next bytes behind those of `bytes` (those lent and held first); false
    // once it has ended.
    [[nodiscard]] bool read_more(stream_bytes& bytes, std::size_t wanted);
    // The next chunk cut from bytes lent, where they hold one; false when it is read instead.
    [[nodiscard]] bool next_lent(stream_bytes& bytes, std::size_t chunk_bytes);
    // Lends the stream's next bytes into held_, the carry joined to them where they have the
    // room; false when nothing is lent.
    [[nodiscard]] bool borrow_more();

    input_source source_;
    stream_bytes carry_;
    // Bytes lent, behind the carry, not cut into chunks yet.
    lent_bytes held_;
    std::uint64_t offset_;
    bool ended_;
    int read_error_number_ = 0;
};

}  // namespace stepavg
