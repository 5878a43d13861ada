#include "reading/block_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_io.hpp"
#include "reading/end_of_file_byte.hpp"

namespace stepavg {

block_reader::block_reader(const input_source& source, rewind_way rewind, std::size_t block_size)
    : fd_(source.fd), made_(source.made), block_size_(block_size), rewind_(rewind),
      buffer_(block_size + read_alignment + stop_padding) {
    set_filled(0);
}

block_reader block_reader::from_start(const input_source& source, stream_start start, std::size_t block_size) {
    if (source.seekable) return {source, rewind_way::seek, block_size};
    block_reader reader(source, rewind_way::kept_bytes, block_size);
    const std::span<const char> first = start.read_first;
    reader.make_room(first.size());
    if (!first.empty()) std::memcpy(reader.buffer_.data(), first.data(), first.size());
    const text_before_end_of_file_byte text = text_before_end_of_file_byte_in(first);
    reader.met_end_of_file_byte_ = text.met;
    reader.source_ended_ = start.ended || reader.met_end_of_file_byte_;
    reader.set_filled(text.length);
    return reader;
}

block_reader block_reader::of_range(int fd, byte_range range, std::size_t block_size) {
    block_reader reader(input_source{.fd = fd}, rewind_way::none, block_size);
    reader.read_range(range);
    return reader;
}

block_reader block_reader::in_memory(std::span<const char> bytes, std::uint64_t offset, std::size_t block_size) {
    return taking_over(input_source{}, bytes, offset, block_size);
}

block_reader block_reader::taking_over(const input_source& source, std::span<const char> read_already,
                                       std::uint64_t offset, std::size_t block_size) {
    block_reader reader(source, rewind_way::none, block_size);
    reader.in_memory_ = read_already;
    reader.buffer_offset_ = offset;
    return reader;
}

void block_reader::read_range(byte_range range) {
    reads_at_offsets_ = true;
    next_offset_ = range.first;
    range_end_ = range.end;
    start_again_at(range.first);
}

void block_reader::read_bytes(std::span<const char> bytes, std::uint64_t offset) {
    in_memory_ = bytes;
    start_again_at(offset);
}

void block_reader::start_again_at(std::uint64_t offset) {
    buffer_offset_ = offset;
    source_ended_ = false;
    met_end_of_file_byte_ = false;
    read_error_ = false;
    read_error_number_ = 0;
    set_filled(0);
}

// Puts the limit `filled` bytes into the buffer, and the stop byte there.
void block_reader::set_filled(std::size_t filled) {
    buffer_[filled] = '\0';
    limit_ = buffer_.data() + filled;
}

// Makes the buffer hold `kept` bytes, a block behind them and the stop padding; the bytes in it
// stay at their offsets.
void block_reader::make_room(std::size_t kept) {
    const std::size_t needed = kept + block_size_ + stop_padding;
    if (buffer_.size() >= needed) return;
    // Doubled, so that the bytes kept for a rewind are moved a few times only, but never much
    // beyond what is kept at most.
    const std::size_t most_needed = most_kept_for_rewind + block_size_ + read_alignment + stop_padding;
    buffer_.resize(std::max(std::min(buffer_.size() * 2, most_needed), needed));
}

// Consumed bytes are dropped, except while every byte is kept for the rewind of an input that
// cannot seek.
bool block_reader::refill(const char*& cursor) {
    if (source_ended_) return false;
    // A range read to its end: nothing is moved for a read that cannot bring more.
    if (reads_at_offsets_ && next_offset_ >= range_end_) {
        source_ended_ = true;
        return false;
    }
    auto consumed = static_cast<std::size_t>(cursor - buffer_.data());
    auto filled = static_cast<std::size_t>(limit_ - buffer_.data());
    if (rewind_ != rewind_way::kept_bytes) {
        // The bytes not consumed yet go to the front, placed so that the read behind them
        // starts on a cache line. On some processors the kernel's copy from the page cache runs
        // several times slower when the destination lies a few bytes past the source's place in
        // its page (bench/README.md); the reads of a file start on page boundaries, so a line
        // start never does.
        const std::size_t remaining = filled - consumed;
        make_room(remaining + read_alignment - 1);
        const auto misalignment = (reinterpret_cast<std::uintptr_t>(buffer_.data()) + remaining) % read_alignment;
        const std::size_t front = misalignment == 0 ? 0 : read_alignment - misalignment;
        if (front != consumed) std::memmove(buffer_.data() + front, buffer_.data() + consumed, remaining);
        buffer_offset_ += consumed - front;
        consumed = front;
        filled = front + remaining;
    }
    if (rewind_ == rewind_way::kept_bytes && filled >= most_kept_for_rewind) {
        kept_too_much_ = true;
        source_ended_ = true;
        return false;
    }
    make_room(filled);
    cursor = buffer_.data() + consumed;

    std::ptrdiff_t count = read_block(buffer_.data() + filled);
    if (count <= 0) {
        read_error_ = count < 0;
        if (read_error_) read_error_number_ = errno;
        source_ended_ = true;
        set_filled(filled);
        return false;
    }
    const text_before_end_of_file_byte text =
        text_before_end_of_file_byte_in({buffer_.data() + filled, static_cast<std::size_t>(count)});
    if (text.met) {
        source_ended_ = true;
        met_end_of_file_byte_ = true;
    }
    set_filled(filled + text.length);
    return text.length > 0;
}

// The next block: from the bytes in memory while they last, then from the file, from where its
// reads stand or at the offset of the range.
std::ptrdiff_t block_reader::read_block(char* into) {
    if (!in_memory_.empty()) {
        const std::size_t count = std::min(block_size_, in_memory_.size());
        std::memcpy(into, in_memory_.data(), count);
        in_memory_ = in_memory_.subspan(count);
        return static_cast<std::ptrdiff_t>(count);
    }
    if (made_ != nullptr) return static_cast<std::ptrdiff_t>(made_->read_some(into, block_size_));
    if (fd_ < 0) return 0;
    if (reads_at_offsets_) {
        if (next_offset_ >= range_end_) return 0;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, range_end_ - next_offset_));
        const std::ptrdiff_t count = platform::read_some_at(fd_, into, wanted, next_offset_);
        if (count > 0) next_offset_ += static_cast<std::uint64_t>(count);
        return count;
    }
    return platform::read_some(fd_, into, block_size_);
}

bool block_reader::rewind() {
    if (kept_too_much_) return false;
    if (rewind_ == rewind_way::kept_bytes) {
        // Every byte read is still held from the buffer's start: they are served again, and from
        // now on dropped once consumed. A byte 0x1A met ends them as it ended the first reads.
        rewind_ = rewind_way::none;
        buffer_offset_ = 0;
        return true;
    }
    met_end_of_file_byte_ = false;
    buffer_offset_ = 0;
    set_filled(0);
    if (rewind_ == rewind_way::none) {
        source_ended_ = true;
        return false;
    }
    source_ended_ = false;
    if (platform::seek_to_start(fd_)) return true;
    read_error_ = true;
    read_error_number_ = errno;
    source_ended_ = true;
    return false;
}

}  // namespace stepavg
