#include "reading/stream_chunks.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/table_constants.hpp"
#include "platform/file_io.hpp"
#include "reading/end_of_file_byte.hpp"

namespace stepavg {

void stream_bytes::append(std::span<const char> bytes) {
    if (bytes.empty()) return;
    std::memcpy(room_for(bytes.size()), bytes.data(), bytes.size());
    grow_by(bytes.size());
}

char* stream_bytes::room_for(std::size_t count) {
    if (capacity_ - size_ < count) {
        const std::size_t capacity = std::max(size_ + count, 2 * capacity_);
        std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

stream_chunks::stream_chunks(stream_source source, std::span<const char> read_already, std::uint64_t offset,
                             bool goes_on)
    : source_(source), offset_(offset), ended_(!goes_on) {
    const text_before_end_of_file_byte text = text_before_end_of_file_byte_in(read_already);
    if (text.met) ended_ = true;
    carry_.append(read_already.first(text.length));
    // The fewer times the writer and this reader wait for each other, the faster a pipe goes.
    if (goes_on && source.made == nullptr) platform::widen_pipe(source.fd);
}

bool stream_chunks::read_more(stream_bytes& bytes, std::size_t wanted) {
    if (ended_) return false;
    char* const into = bytes.room_for(wanted);
    const std::ptrdiff_t count = source_.read_some(into, wanted);
    if (count <= 0) {
        if (count < 0) read_error_number_ = errno;
        ended_ = true;
        return false;
    }
    const text_before_end_of_file_byte text = text_before_end_of_file_byte_in({into, static_cast<std::size_t>(count)});
    bytes.grow_by(text.length);
    if (text.met) ended_ = true;
    return !text.met;
}

bool stream_chunks::next(stream_bytes& bytes, std::uint64_t& first, std::size_t chunk_bytes) {
    bytes.clear();
    bytes.append(carry_);
    carry_.clear();
    first = offset_;
    // A pipe brings a few dozen kilobytes a read: reads go on until the chunk is full.
    while (bytes.size() < chunk_bytes && read_more(bytes, chunk_bytes - bytes.size())) {
    }
    std::size_t searched = 0;
    for (;;) {
        // As a rule the last line end lies a row's length before the end.
        const std::span<const char> held = bytes;
        const auto unsearched = held.rend() - static_cast<std::ptrdiff_t>(searched);
        const auto line_end = std::find(held.rbegin(), unsearched, '\n');
        if (line_end != unsearched && !ended_) {
            const auto whole = static_cast<std::size_t>(held.rend() - line_end);
            carry_.append(held.subspan(whole));
            bytes.shrink_to(whole);
            break;
        }
        if (ended_) break;
        // No line end yet: the chunk takes the line on, up to the longest chunk.
        searched = bytes.size();
        if (bytes.size() >= longest_chunk || !read_more(bytes, chunk_bytes)) {
            if (!ended_) {
                offset_ += bytes.size();
                return false;
            }
        }
    }
    offset_ += bytes.size();
    return true;
}

}  // namespace stepavg
