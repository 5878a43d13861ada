#include "common/text_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/decimal_scanner.hpp"
#include "common/integer_scanner.hpp"
#include "common/line_end_count.hpp"
#include "common/table_constants.hpp"
#include "platform/file_io.hpp"

namespace stepavg {

text_input::text_input(int fd, bool seekable, std::size_t block_size, read_strategy strategy)
    : fd_(fd), block_size_(block_size), kernels_(kernels_of(strategy)), fast_(kernels_ != nullptr),
      seekable_(seekable), keeping_every_byte_(!seekable), buffer_(block_size + read_alignment + stop_padding) {
    set_filled(0, 0);
}

text_input::text_input(int fd, byte_range range, std::size_t block_size, read_strategy strategy)
    : text_input(fd, false, block_size, strategy) {
    keeping_every_byte_ = false;
    read_range(range);
}

void text_input::read_range(byte_range range) {
    reads_at_offsets_ = true;
    next_offset_ = range.first;
    range_end_ = range.end;
    buffer_offset_ = range.first;
    source_ended_ = false;
    met_end_of_file_byte_ = false;
    end_indicator_ = false;
    read_error_ = false;
    read_error_number_ = 0;
    dropped_text_ = false;
    line_mark_ = 0;
    line_ends_before_mark_ = 0;
    set_filled(0, 0);
}

// Points the cursor `consumed` bytes into the buffer and the limit `filled` bytes in, where the stop byte goes.
void text_input::set_filled(std::size_t consumed, std::size_t filled) {
    tokens_.clear();
    buffer_[filled] = '\0';
    cursor_ = buffer_.data() + consumed;
    limit_ = buffer_.data() + filled;
}

// Makes the buffer hold `kept` bytes, a block behind them and the stop padding; the bytes in it
// stay at their offsets.
void text_input::make_room(std::size_t kept) {
    if (buffer_.size() < kept + block_size_ + stop_padding)
        buffer_.resize(std::max(buffer_.size() * 2, kept + block_size_ + stop_padding));
}

// Reads the next block behind the bytes not consumed yet. Consumed bytes are dropped, except
// while every byte is kept for the rewind of an input that cannot seek.
bool text_input::refill() {
    if (source_ended_) return false;
    // A range read to its end: nothing is moved for a read that cannot bring more.
    if (reads_at_offsets_ && next_offset_ >= range_end_) {
        source_ended_ = true;
        return false;
    }
    auto consumed = static_cast<std::size_t>(cursor_ - buffer_.data());
    auto filled = static_cast<std::size_t>(limit_ - buffer_.data());
    if (!keeping_every_byte_) {
        // The bytes not consumed yet go to the front, placed so that the read behind them
        // starts on a cache line. On some processors the kernel's copy from the page cache runs
        // several times slower when the destination lies a few bytes past the source's place in
        // its page; the reads of a file start on page boundaries, so a line start never does.
        const std::size_t remaining = filled - consumed;
        // The line ends of the bytes dropped are counted before they go.
        if (counting_lines_ && line_mark_ < consumed) line_at(cursor_);
        make_room(remaining + read_alignment - 1);
        const auto misalignment = (reinterpret_cast<std::uintptr_t>(buffer_.data()) + remaining) % read_alignment;
        const std::size_t front = misalignment == 0 ? 0 : read_alignment - misalignment;
        if (front != consumed) std::memmove(buffer_.data() + front, buffer_.data() + consumed, remaining);
        if (counting_lines_) line_mark_ = front + (line_mark_ - consumed);
        buffer_offset_ += consumed - front;
        consumed = front;
        filled = front + remaining;
    }
    make_room(filled);

    std::ptrdiff_t count = read_block(buffer_.data() + filled);
    if (count <= 0) {
        read_error_ = count < 0;
        if (read_error_) read_error_number_ = errno;
        source_ended_ = true;
        set_filled(consumed, filled);
        return false;
    }
    const char* const block = buffer_.data() + filled;
    if (const void* eof_byte = std::memchr(block, end_of_file_byte, static_cast<std::size_t>(count))) {
        count = static_cast<const char*>(eof_byte) - block;
        source_ended_ = true;
        met_end_of_file_byte_ = true;
    }
    set_filled(consumed, filled + static_cast<std::size_t>(count));
    return count > 0;
}

// The next block from the file: from where its reads stand, or at the offset of the range.
std::ptrdiff_t text_input::read_block(char* into) {
    if (reads_at_offsets_) {
        if (next_offset_ >= range_end_) return 0;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, range_end_ - next_offset_));
        const std::ptrdiff_t count = platform::read_some_at(fd_, into, wanted, next_offset_);
        if (count > 0) next_offset_ += static_cast<std::uint64_t>(count);
        return count;
    }
    return platform::read_some(fd_, into, block_size_);
}

bool text_input::rewind() {
    end_indicator_ = false;
    buffer_offset_ = 0;
    met_end_of_file_byte_ = false;
    tokens_.clear();
    line_mark_ = 0;
    line_ends_before_mark_ = 0;
    if (!seekable_) {
        keeping_every_byte_ = false;
        cursor_ = buffer_.data();
        return true;
    }
    source_ended_ = false;
    set_filled(0, 0);
    if (platform::seek_to_start(fd_)) return true;
    read_error_ = true;
    read_error_number_ = errno;
    source_ended_ = true;
    return false;
}

// Indexes the tokens ahead of the cursor, unless the last index already looked at these bytes
// and found no whole token: then the general reads go on until they pass its end.
void text_input::index_tokens() {
    if (tokens_.covered_end != nullptr && cursor_ < tokens_.covered_end) return;
    if (static_cast<std::size_t>(limit_ - cursor_) < token_index::span / 2 && !source_ended_) refill();
    const char* const end = cursor_ + std::min(token_index::span, static_cast<std::size_t>(limit_ - cursor_));
    tokens_.build(cursor_, end, end == limit_ && source_ended_, kernels_->find_token_bounds);
}


std::size_t text_input::read_short_records(record_batch& batch) {
    if (!fast_) return 0;
    if (!tokens_.has_next()) index_tokens();
    const std::size_t fields = batch.field_count();
    // The record that the end of the stretch cut off is indexed again from its start, with the
    // stretch behind it, instead of taking the general reads: once, since the new stretch
    // starts with it, and only while the input goes on beyond the stretch.
    const bool input_beyond_stretch = tokens_.covered_end != limit_ || !source_ended_;
    if (tokens_.count - tokens_.next <= fields && tokens_.next > 0 && input_beyond_stretch) {
        tokens_.clear();
        index_tokens();
    }
    const std::size_t indexed = tokens_.count - tokens_.next;
    // Each record needs its tokens and, behind the last, the token that the rest of its line
    // ends before.
    std::size_t records = fields == 0 || indexed == 0 ? 0 : std::min(batch.room(), (indexed - 1) / fields);
    if (records == 0 || cursor_ > tokens_.next_start()) return 0;
    const char* const origin = tokens_.origin;
    const std::uint32_t* const bounds = tokens_.bounds.data() + 2 * tokens_.next;
    const auto end_of_record = [&](std::size_t record) { return origin + bounds[2 * (record + 1) * fields - 1]; };
    // A record after the first starts on the next line only when the one before ends with its
    // last token and the line end right behind it.
    for (std::size_t record = 1; record < records; ++record) {
        if (past_line_end_at(end_of_record(record - 1)) == nullptr) {
            records = record;
            break;
        }
    }
    const std::size_t read = kernels_->read_short_records(origin, bounds, batch, records);
    if (read == 0) return 0;
    batch_first_token_ = tokens_.next;
    batch_fields_ = fields;
    batch_integers_ = batch.integer_count();
    if (drop_rest_of_line(end_of_record(read - 1), tokens_.next + read * fields)) return batch_read(read);
    // The rest of the last line needs the general reads: that record is left to them.
    if (read == 1) return 0;
    tokens_.next += (read - 1) * fields;
    cursor_ = past_line_end_at(end_of_record(read - 2));
    dropped_text_ = false;
    return batch_read(read - 1);
}

// Where lines are counted, the lines of the batch of `records` records just read: as a rule
// one each, so that the line of every record follows from the first one's.
std::size_t text_input::batch_read(std::size_t records) {
    if (counting_lines_) {
        batch_first_line_ = line_at(batch_record_start(0));
        batch_on_own_lines_ = line_at(batch_record_end(records - 1)) - batch_first_line_ ==
                              static_cast<std::int64_t>(records - 1);
    }
    return records;
}

// After a general read: the tokens that it consumed are no longer ahead.
void text_input::pass_indexed_tokens() {
    while (tokens_.has_next() && tokens_.next_end() <= cursor_) ++tokens_.next;
}

// Passes over white space, across blocks; false when the input ends first.
bool text_input::skip_white_space() {
    for (;;) {
        skip_white_space_in_block();
        if (cursor_ != limit_) return true;
        if (!refill()) {
            end_indicator_ = true;
            return false;
        }
    }
}

// The general read, for every number that the short forms decline: it takes the number
// piece by piece across blocks, in bounded memory whatever its length.
template <typename Scanner>
read_status text_input::read_token(Scanner& scanner) {
    if (!skip_white_space()) return read_status::ended;
    for (;;) {
        cursor_ = scanner.feed(cursor_, limit_);
        if (cursor_ != limit_) break;
        if (!refill()) {
            scanner.input_ended();
            end_indicator_ = true;
            break;
        }
    }
    pass_indexed_tokens();
    if (scanner.has_digits()) return read_status::stored;
    return end_indicator_ ? read_status::ended : read_status::failed;
}

read_status text_input::read_any_number(double& value) {
    decimal_scanner scanner;
    const read_status status = read_token(scanner);
    if (status == read_status::stored) value = scanner.value();
    return status;
}

read_status text_input::read_any_integer(std::int32_t& value) {
    integer_scanner scanner;
    const read_status status = read_token(scanner);
    if (status == read_status::stored) value = scanner.value();
    return status;
}

bool text_input::read_line_into(std::string* line) {
    const bool delivered = read_line_piece(line);
    pass_indexed_tokens();
    return delivered;
}

bool text_input::read_line_piece(std::string* line) {
    std::size_t taken = 0;
    while (taken < max_line_read) {
        if (cursor_ == limit_ && !refill()) {
            end_indicator_ = true;
            break;
        }
        const char* const start = cursor_;
        const char* const stop = start + std::min(max_line_read - taken, static_cast<std::size_t>(limit_ - start));
        // The first LF or CR before `stop`, found by the library's block-wise searches.
        const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
        const char* const line_stop = line_feed != nullptr ? line_feed : stop;
        const auto* carriage_return =
            static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(line_stop - start)));
        const char* const p = carriage_return != nullptr ? carriage_return : line_stop;
        if (line != nullptr) line->append(start, p);
        else dropped_text_ = dropped_text_ || std::find_if_not(start, p, is_white_space) != p;
        taken += static_cast<std::size_t>(p - start);
        cursor_ = p;
        if (p == stop) continue;

        if (*cursor_ == '\r') {
            // A CR is a line end only together with the LF behind it, which may lie in the next block.
            if (cursor_ + 1 == limit_) refill();
            if (cursor_ + 1 == limit_ || cursor_[1] != '\n') {
                if (line != nullptr) line->push_back('\r');
                ++taken;
                ++cursor_;
                continue;
            }
            ++cursor_;
        }
        ++cursor_;
        if (line != nullptr) line->push_back('\n');
        return true;
    }
    return taken > 0;
}

// Moves the mark of counted line ends to `p`, forward or back, and tells the line of `p`.
std::int64_t text_input::line_at(const char* p) {
    const char* const mark = buffer_.data() + line_mark_;
    if (p >= mark) line_ends_before_mark_ += count_line_ends(mark, p);
    else line_ends_before_mark_ -= count_line_ends(p, mark);
    line_mark_ = static_cast<std::size_t>(p - buffer_.data());
    return line_ends_before_mark_ + 1;
}

std::string text_input::text_at_cursor(std::size_t longest) {
    while (static_cast<std::size_t>(limit_ - cursor_) < longest && std::find_if(cursor_, limit_, is_white_space) == limit_ &&
           refill()) {
    }
    const char* const end = cursor_ + std::min(longest, static_cast<std::size_t>(limit_ - cursor_));
    return std::string(cursor_, std::find_if(cursor_, end, is_white_space));
}

std::int64_t text_input::lines_left_unread() {
    const std::int64_t first = line_of_cursor();
    char last = '\n';
    for (;;) {
        if (limit_ != cursor_) last = limit_[-1];
        cursor_ = limit_;
        if (!refill()) break;
    }
    tokens_.clear();
    end_indicator_ = true;
    const std::int64_t end_line = line_of_cursor();
    return end_line - first + (last == '\n' ? 0 : 1);
}

}  // namespace stepavg
