#include "interval_averaging/stream_chunks.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/table_constants.hpp"
#include "platform/file_io.hpp"

namespace stepavg {

stream_chunks::stream_chunks(int fd, std::span<const char> read_already, std::uint64_t offset, bool goes_on)
    : fd_(fd), carry_(read_already.begin(), read_already.end()), offset_(offset), ended_(!goes_on) {}

bool stream_chunks::read_more(std::vector<char>& bytes, std::size_t wanted) {
    if (ended_) return false;
    const std::size_t held = bytes.size();
    bytes.resize(held + wanted);
    const std::ptrdiff_t count = platform::read_some(fd_, bytes.data() + held, wanted);
    if (count <= 0) {
        if (count < 0) read_error_number_ = errno;
        ended_ = true;
        bytes.resize(held);
        return false;
    }
    bytes.resize(held + static_cast<std::size_t>(count));
    if (const void* eof_byte = std::memchr(bytes.data() + held, end_of_file_byte, static_cast<std::size_t>(count))) {
        bytes.resize(static_cast<std::size_t>(static_cast<const char*>(eof_byte) - bytes.data()));
        ended_ = true;
        return false;
    }
    return true;
}

bool stream_chunks::next(std::vector<char>& bytes, std::uint64_t& first, std::size_t chunk_bytes) {
    bytes.clear();
    bytes.insert(bytes.end(), carry_.begin(), carry_.end());
    carry_.clear();
    first = offset_;
    // A pipe brings a few dozen kilobytes a read: reads go on until the chunk is full.
    while (bytes.size() < chunk_bytes && read_more(bytes, chunk_bytes - bytes.size())) {
    }
    std::size_t searched = 0;
    for (;;) {
        // As a rule the last line end lies a row's length before the end.
        const auto unsearched = bytes.rend() - static_cast<std::ptrdiff_t>(searched);
        const auto line_end = std::find(bytes.rbegin(), unsearched, '\n');
        if (line_end != unsearched && !ended_) {
            const auto whole = static_cast<std::size_t>(bytes.rend() - line_end);
            carry_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
            bytes.resize(whole);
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
