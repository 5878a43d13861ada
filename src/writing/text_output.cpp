/*
 * Collects text in one buffer and passes it on, to a descriptor or to a string in memory, when
 * room runs out, when asked to, or after each text if so set. All output leaves through
 * write_pending, which empties the buffer even after a failure, so that callers can go on writing
 * and ask for the outcome at the end.
 */
#include "writing/text_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_io.hpp"

namespace stepavg {

text_output::text_output(int fd, std::size_t capacity, bool flush_each_text)
    : fd_(fd), buffer_(capacity), flush_each_text_(flush_each_text) {}

text_output::text_output(std::string& collected, std::size_t capacity)
    : fd_(-1), collected_(&collected), buffer_(capacity), flush_each_text_(false) {}

void text_output::write_pending() {
    if (collected_ != nullptr) {
        collected_->append(buffer_.data(), used_);
        used_ = 0;
        return;
    }
    std::size_t written = 0;
    // A write may take only part of the bytes, so the rest is offered again. After a failure
    // nothing more is tried, and error_number_ keeps the first cause.
    while (written < used_ && !failed_) {
        const std::ptrdiff_t count = platform::write_some(fd_, buffer_.data() + written, used_ - written);
        if (count <= 0) {
            failed_ = true;
            error_number_ = count < 0 ? errno : EIO;
        } else written += static_cast<std::size_t>(count);
    }
    used_ = 0;
}

void text_output::make_room(std::size_t count) {
    // Pending bytes leave first: the whole buffer is then free and grows only for a `count` above
    // its size.
    write_pending();
    if (buffer_.size() < count) buffer_.resize(count);
}

void text_output::append_raw(const char* begin, const char* end) {
    while (begin != end) {
        if (used_ == buffer_.size()) write_pending();
        const std::size_t count = std::min(static_cast<std::size_t>(end - begin), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, begin, count);
        used_ += count;
        begin += count;
    }
}

void text_output::write_text(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const auto* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (line_end == nullptr) {
            append_raw(p, end);
            break;
        }
        append_raw(p, line_end);
        constexpr std::string_view crlf = "\r\n";
        append_raw(crlf.data(), crlf.data() + crlf.size());
        p = line_end + 1;
    }
    if (flush_each_text_) write_pending();
}

}  // namespace stepavg
