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

void stream_bytes::clear() {
    size_ = 0;
    lent_ = nullptr;
    loan_.reset();
}

char* stream_bytes::room_for(std::size_t count) {
    if (capacity_ < size_ + count) {
        const std::size_t capacity = std::max(size_ + count, 2 * capacity_);
        std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(grown.get(), data(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    } else if (loan_ != nullptr && size_ > 0) {
        std::memcpy(data_.get(), lent_, size_);
    }
    lent_ = nullptr;
    loan_.reset();
    return data_.get() + size_;
}

void stream_bytes::borrow(std::span<const char> bytes, std::shared_ptr<void> keep) {
    lent_ = bytes.data();
    size_ = bytes.size();
    loan_ = std::move(keep);
}

namespace {

// Where a chunk of about `chunk_bytes` cut from the front of `bytes` ends: behind the last line
// end within that many bytes, else behind the first line end after them; all of them that end
// a line when they are less than half as many again, so that no small chunk is left behind.
// 0: no line end at all.
std::size_t chunk_end_in(std::span<const char> bytes, std::size_t chunk_bytes) {
    const std::size_t searched = bytes.size() <= chunk_bytes + chunk_bytes / 2 ? bytes.size() : chunk_bytes;
    const std::span<const char> front = bytes.first(searched);
    const auto last = std::find(front.rbegin(), front.rend(), '\n');
    if (last != front.rend()) return static_cast<std::size_t>(front.rend() - last);
    const std::span<const char> rest = bytes.subspan(searched);
    const auto next = std::find(rest.begin(), rest.end(), '\n');
    if (next == rest.end()) return 0;
    return searched + static_cast<std::size_t>(next - rest.begin()) + 1;
}

}  // namespace

stream_chunks::stream_chunks(const input_source& source, std::span<const char> read_already, std::uint64_t offset,
                             bool goes_on)
    : source_(source), offset_(offset), ended_(!goes_on) {
    const text_before_end_of_file_byte text = text_before_end_of_file_byte_in(read_already);
    if (text.met) ended_ = true;
    carry_.append(read_already.first(text.length));
    // The fewer times the writer and this reader wait for each other, the faster a pipe goes.
    if (goes_on && source.made == nullptr) platform::widen_pipe(source.fd);
}

bool stream_chunks::read_more(stream_bytes& bytes, std::size_t wanted) {
    if (!held_.bytes.empty()) {
        bytes.append(held_.bytes);
        held_ = {};
        return !ended_;
    }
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

bool stream_chunks::borrow_more() {
    if (ended_) return false;
    lent_bytes lent = source_.lend_some();
    if (!lent.lent()) return false;
    const text_before_end_of_file_byte text = text_before_end_of_file_byte_in(lent.bytes);
    if (text.met) ended_ = true;
    lent.bytes = lent.bytes.first(text.length);
    if (lent.bytes.empty()) return false;
    if (!carry_.empty() && carry_.size() <= lent.room_before) {
        char* const start = lent.bytes.data() - carry_.size();
        std::memcpy(start, carry_.data(), carry_.size());
        lent.bytes = {start, carry_.size() + lent.bytes.size()};
        lent.room_before -= carry_.size();
        carry_.clear();
    }
    held_ = std::move(lent);
    return true;
}

bool stream_chunks::next_lent(stream_bytes& bytes, std::size_t chunk_bytes) {
    for (;;) {
        if (held_.bytes.empty() && !borrow_more()) return false;
        // A start of a line longer than the room before the bytes lent: they are copied behind it.
        if (!carry_.empty()) return false;
        const std::span<char> held = held_.bytes;
        // Bytes that a 0x1A ends are the stream's last: the chunk takes them all.
        const std::size_t end = ended_ ? held.size() : chunk_end_in(held, chunk_bytes);
        if (end == 0) {
            // The start of a line at the end of the bytes lent: it goes on in the next ones.
            carry_.append(held);
            held_ = {};
            continue;
        }
        // A line of megabytes: read on as from a pipe.
        if (end > longest_chunk) return false;
        bytes.borrow(held.first(end), held_.keep);
        held_.bytes = held.subspan(end);
        if (held_.bytes.empty()) held_ = {};
        return true;
    }
}

std::vector<char> stream_chunks::unchunked() const {
    std::vector<char> bytes(carry_.data(), carry_.data() + carry_.size());
    bytes.insert(bytes.end(), held_.bytes.begin(), held_.bytes.end());
    return bytes;
}

bool stream_chunks::next(stream_bytes& bytes, std::uint64_t& first, std::size_t chunk_bytes) {
    bytes.clear();
    first = offset_;
    if (next_lent(bytes, chunk_bytes)) {
        offset_ += bytes.size();
        return true;
    }
    bytes.append(carry_);
    carry_.clear();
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
