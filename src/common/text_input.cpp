#include "common/text_input.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/character_classes.hpp"
#include "common/decimal_scanner.hpp"
#include "common/integer_scanner.hpp"
#include "common/table_constants.hpp"

namespace stepavg {

text_input::text_input(int fd, bool seekable, std::size_t block_size)
    : fd_(fd), block_size_(block_size), seekable_(seekable), keeping_every_byte_(!seekable), buffer_(block_size) {}

// Reads the next block behind the bytes not consumed yet. Consumed bytes are dropped, except
// while every byte is kept for the rewind of an input that cannot seek.
bool text_input::refill() {
    if (source_ended_) return false;
    if (!keeping_every_byte_ && position_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + position_, filled_ - position_);
        filled_ -= position_;
        position_ = 0;
    }
    if (buffer_.size() - filled_ < block_size_) buffer_.resize(std::max(buffer_.size() * 2, filled_ + block_size_));

    ssize_t count = 0;
    do {
        count = ::read(fd_, buffer_.data() + filled_, block_size_);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
        read_error_ = count < 0;
        source_ended_ = true;
        return false;
    }
    const char* const block = buffer_.data() + filled_;
    if (const void* eof_byte = std::memchr(block, end_of_file_byte, static_cast<std::size_t>(count))) {
        count = static_cast<const char*>(eof_byte) - block;
        source_ended_ = true;
    }
    filled_ += static_cast<std::size_t>(count);
    return count > 0;
}

bool text_input::rewind() {
    end_indicator_ = false;
    position_ = 0;
    if (!seekable_) {
        keeping_every_byte_ = false;
        return true;
    }
    filled_ = 0;
    source_ended_ = false;
    if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
    read_error_ = true;
    source_ended_ = true;
    return false;
}

// Passes over white space, across blocks; false when the input ends first.
bool text_input::skip_white_space() {
    for (;;) {
        const char* const data = buffer_.data();
        const char* p = data + position_;
        const char* const end = data + filled_;
        while (p != end && is_white_space(*p)) ++p;
        position_ = static_cast<std::size_t>(p - data);
        if (p != end) return true;
        if (!refill()) {
            end_indicator_ = true;
            return false;
        }
    }
}

template <typename Scanner>
read_status text_input::read_token(Scanner& scanner) {
    if (!skip_white_space()) return read_status::ended;
    for (;;) {
        const char* const data = buffer_.data();
        const char* const end = data + filled_;
        const char* const stop = scanner.feed(data + position_, end);
        position_ = static_cast<std::size_t>(stop - data);
        if (stop != end) break;
        if (!refill()) {
            scanner.input_ended();
            end_indicator_ = true;
            break;
        }
    }
    if (scanner.has_digits()) return read_status::stored;
    return end_indicator_ ? read_status::ended : read_status::failed;
}

read_status text_input::read_number(double& value) {
    decimal_scanner scanner;
    const read_status status = read_token(scanner);
    if (status == read_status::stored) value = scanner.value();
    return status;
}

read_status text_input::read_integer(std::int32_t& value) {
    integer_scanner scanner;
    const read_status status = read_token(scanner);
    if (status == read_status::stored) value = scanner.value();
    return status;
}

bool text_input::read_line(std::string& line) {
    line.clear();
    return read_line_into(&line);
}

bool text_input::discard_line() { return read_line_into(nullptr); }

bool text_input::read_line_into(std::string* line) {
    std::size_t taken = 0;
    while (taken < max_line_read) {
        if (position_ == filled_ && !refill()) {
            end_indicator_ = true;
            break;
        }
        const char* const data = buffer_.data();
        const char* const start = data + position_;
        const char* const stop = start + std::min(max_line_read - taken, filled_ - position_);
        const char* p = start;
        while (p != stop && *p != '\n' && *p != '\r') ++p;
        if (line != nullptr) line->append(start, p);
        taken += static_cast<std::size_t>(p - start);
        position_ = static_cast<std::size_t>(p - data);
        if (p == stop) continue;

        if (*p == '\r') {
            // A CR is a line end only together with the LF behind it, which may lie in the next block.
            if (position_ + 1 == filled_) refill();
            if (position_ + 1 == filled_ || buffer_[position_ + 1] != '\n') {
                if (line != nullptr) line->push_back('\r');
                ++taken;
                ++position_;
                continue;
            }
            ++position_;
        }
        ++position_;
        if (line != nullptr) line->push_back('\n');
        return true;
    }
    return taken > 0;
}

}  // namespace stepavg
