#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/character_classes.hpp"
#include "common/reading_kernels.hpp"
#include "common/record_batch.hpp"
#include "common/table_constants.hpp"
#include "common/short_number_forms.hpp"
#include "common/token_index.hpp"

namespace stepavg {


enum class read_status : std::uint8_t {
    stored,  // a number was read
    failed,  // a character that cannot begin a number stopped the read
    ended,   // the input ended before a number was stored
};

// The input table read as text, from a file descriptor, in large blocks:
// - CR LF is one line end, read as LF; a CR not followed by LF is an ordinary character;
// - a byte 0x1A ends the input as if the file ended there;
// - a line read delivers at most max_line_read characters, its line end included;
// - the end-of-input indicator turns true only once a read has met the end of the input.
// A regular file is rewound by a seek. Any other input (a pipe, a FIFO) cannot be, so until
// the first rewind every byte read is kept and the rewind serves them again.
class text_input {
public:
    static constexpr std::size_t default_block_size = std::size_t{256} * 1024;

    // block_size is the size of one read from the file; tests make it tiny so that every
    // token and line end straddles the blocks.
    explicit text_input(int fd, bool seekable, std::size_t block_size = default_block_size,
                        read_strategy strategy = read_strategy::fastest);

    // The bytes of a regular file from `first` up to `end` (or its end), read at their offsets,
    // so that several inputs may read one file at once; no rewind.
    struct byte_range {
        std::uint64_t first = 0;
        std::uint64_t end = UINT64_MAX;
    };
    text_input(int fd, byte_range range, std::size_t block_size = default_block_size,
               read_strategy strategy = read_strategy::fastest);
    // Reads another range of the same file from its start, in the buffers already made.
    void read_range(byte_range range);
    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;

    // "%lf": skips white space across line ends, then reads one number. A value that was not
    // stored is left unchanged.
    read_status read_number(double& value) {
        if (const char* token_end = fast_ ? next_whole_token() : nullptr) {
            const char* p = tokens_.next_start();
            const auto length = static_cast<std::size_t>(token_end - p);
            if (length <= short_token_limit ? read_short_decimal_token(p, length, value)
                                            : read_short_decimal(p, limit_, value) && p == token_end)
                return take_token();
        }
        return read_any_number(value);
    }
    // "%d": skips white space, then reads one integer. A value that was not stored is left unchanged.
    read_status read_integer(std::int32_t& value) {
        if (const char* token_end = fast_ ? next_whole_token() : nullptr) {
            const char* p = tokens_.next_start();
            const auto length = static_cast<std::size_t>(token_end - p);
            if (length <= short_token_limit && read_short_integer_token(p, length, value)) return take_token();
        }
        return read_any_integer(value);
    }

    // Reads records of numbers in their short forms, each all or nothing from one line: its
    // integers, then its numbers, then the rest of its line dropped. The same as those reads
    // and the discard read one by one, only faster. Reads as many records as the batch has
    // room for while the lines follow each other and their tokens are in the index; returns
    // how many. 0, with nothing consumed, when the next record needs the general reads (or the
    // token behind it is not in the index yet): the caller then makes them.
    std::size_t read_short_records(record_batch& batch);

    // Delivers the next line into `line` (replacing its content): the characters up to and
    // including the line end, at most max_line_read of them. False when nothing was delivered.
    bool read_line(std::string& line) {
        line.clear();
        return read_line_into(&line);
    }
    // The same read, for a rest of line that nobody uses; as a rule just its line end.
    bool discard_line() {
        dropped_text_ = false;
        // As a rule only white space with a line end in it stands before the next token: then
        // the line end is found in the index's stretch without a character-by-character read.
        if (fast_ && next_whole_token() != nullptr && drop_rest_of_line(cursor_, tokens_.next)) return true;
        return read_line_into(nullptr);
    }

    // The bytes ahead of the cursor that the next block read brings in (those already in the
    // buffer when there are any), for a look at them before they are read.
    std::string_view bytes_ahead() {
        if (cursor_ == limit_) refill();
        return {cursor_, static_cast<std::size_t>(limit_ - cursor_)};
    }

    bool end_of_input() const { return end_indicator_; }
    // True once a byte 0x1A ended the input.
    bool met_end_of_file_byte() const { return met_end_of_file_byte_; }
    // Where the cursor stands in the file: the bytes before it, from the file's start.
    std::uint64_t offset_of_cursor() const {
        return buffer_offset_ + static_cast<std::uint64_t>(cursor_ - buffer_.data());
    }
    // True once a read of the file failed for another reason than its end; then the system's
    // error number.
    bool read_error() const { return read_error_; }
    int read_error_number() const { return read_error_number_; }

    // Back to the first byte; clears the end-of-input indicator. False when that is impossible.
    bool rewind();

    // Where the reads stand, for a report of what they passed over. Line numbers count from 1
    // and only once count_lines() is on, from the start of the input or the last rewind on:
    // every line end that passes is counted then, which costs a pass over the bytes.
    void count_lines() { counting_lines_ = true; }
    std::int64_t line_of_cursor() { return line_at(cursor_); }
    // The line on which the date of record `record` of the last batch that read_short_records()
    // filled ends, as the line of a row is told, and whether its numbers reach onto a later
    // line; valid until the next read.
    std::int64_t line_of_batch_record(std::size_t record) {
        if (batch_on_own_lines_) return batch_first_line_ + static_cast<std::int64_t>(record);
        return line_at(batch_record_date_end(record));
    }
    bool batch_record_numbers_on_later_line(std::size_t record) const {
        const char* const start = batch_record_date_end(record);
        return std::memchr(start, '\n', static_cast<std::size_t>(batch_record_end(record) - start)) != nullptr;
    }
    // True when each record of that batch stood on a line of its own, the next right behind:
    // then none took values from another line.
    bool batch_records_on_their_own_lines() const { return batch_on_own_lines_; }
    // True when the last discard read dropped something else than white space.
    bool discard_dropped_text() const { return dropped_text_; }
    // The text that stopped the last read (up to white space, at most `longest` bytes).
    std::string text_at_cursor(std::size_t longest);
    // Reads the rest of the input; returns how many lines it held from the cursor's line on.
    std::int64_t lines_left_unread();

private:
    // The end of the next token when the index has it and the cursor stands before its start,
    // otherwise nothing.
    const char* next_whole_token() {
        if (!tokens_.has_next()) index_tokens();
        return tokens_.has_next() && cursor_ <= tokens_.next_start() ? tokens_.next_end() : nullptr;
    }
    read_status take_token() {
        cursor_ = tokens_.next_end();
        ++tokens_.next;
        // A number that ends where the input ends has met the end, as the general read does.
        end_indicator_ = end_indicator_ || (cursor_ == limit_ && source_ended_);
        return read_status::stored;
    }
    // The discard read from `from`, through the index: when the line end lies within the reach
    // of one line read (max_line_read characters; a CR LF pair counts as one, so bytes are an
    // upper bound) and an indexed token follows it, moves the cursor behind the line end and the
    // index past the tokens before it, the first of which is `first_token`. False, with nothing
    // moved, otherwise.
    bool drop_rest_of_line(const char* from, std::size_t first_token) {
        // As a rule the line end stands right at `from`, and the first token is behind it.
        if (const char* behind = past_line_end_at(from); behind != nullptr && first_token < tokens_.count) {
            tokens_.next = first_token;
            cursor_ = behind;
            dropped_text_ = false;
            return true;
        }
        const auto reach = std::min(max_line_read, static_cast<std::size_t>(limit_ - from));
        const auto* line_end = static_cast<const char*>(std::memchr(from, '\n', reach));
        if (line_end == nullptr) return false;
        std::size_t token = first_token;
        while (token < tokens_.count && tokens_.start_of(token) < line_end) ++token;
        if (token == tokens_.count) return false;
        dropped_text_ = token != first_token;
        tokens_.next = token;
        cursor_ = line_end + 1;
        return true;
    }
    // Behind the line end (LF, or CR LF) that starts at `p`; nothing when none does. The byte
    // behind a CR is readable: the stop byte at the latest.
    static const char* past_line_end_at(const char* p) {
        if (p[0] == '\n') return p + 1;
        return p[0] == '\r' && p[1] == '\n' ? p + 2 : nullptr;
    }
    const char* batch_record_start(std::size_t record) const {
        return tokens_.origin + tokens_.bounds[2 * (batch_first_token_ + record * batch_fields_)];
    }
    // Where the last integer of the record, as a rule the hour of its date, begins.
    const char* batch_record_date_end(std::size_t record) const {
        return tokens_.origin +
               tokens_.bounds[2 * (batch_first_token_ + record * batch_fields_ + batch_integers_ - 1)];
    }
    const char* batch_record_end(std::size_t record) const {
        return tokens_.origin + tokens_.bounds[2 * (batch_first_token_ + (record + 1) * batch_fields_) - 1];
    }
    std::int64_t line_at(const char* p);
    std::size_t batch_read(std::size_t records);
    void index_tokens();
    void pass_indexed_tokens();
    void skip_white_space_in_block() {
        while (is_white_space(*cursor_)) ++cursor_;
    }
    read_status read_any_number(double& value);
    read_status read_any_integer(std::int32_t& value);
    template <typename Scanner>
    read_status read_token(Scanner& scanner);
    bool skip_white_space();
    bool read_line_into(std::string* line);
    bool read_line_piece(std::string* line);
    bool refill();
    std::ptrdiff_t read_block(char* into);
    void make_room(std::size_t kept);
    void set_filled(std::size_t consumed, std::size_t filled);

    int fd_;
    std::size_t block_size_;
    // The kernels of the fast reads; nothing for the general reads alone.
    const reading_kernels* kernels_;
    bool fast_;
    bool seekable_;
    bool keeping_every_byte_;
    // The bytes read and not dropped yet, followed by one zero byte that stops every scan:
    // it is neither white space nor part of a number, and a scan that stops on it tells by
    // its position that the block ended there. The padding behind it lets the short forms
    // load whole words.
    static constexpr std::size_t stop_padding = 16;
    static_assert(stop_padding >= readable_beyond_limit);
    static constexpr std::size_t read_alignment = 64;
    std::vector<char> buffer_;
    const char* cursor_ = nullptr;
    const char* limit_ = nullptr;
    token_index tokens_;
    // With a byte range: the offset of the next read, and where the range ends.
    bool reads_at_offsets_ = false;
    std::uint64_t next_offset_ = 0;
    std::uint64_t range_end_ = 0;
    // The file offset of the buffer's first byte.
    std::uint64_t buffer_offset_ = 0;
    bool source_ended_ = false;
    bool met_end_of_file_byte_ = false;
    bool end_indicator_ = false;
    bool read_error_ = false;
    int read_error_number_ = 0;
    bool dropped_text_ = false;
    // Where the last batch began in the index, and its fields per record.
    std::size_t batch_first_token_ = 0;
    std::size_t batch_fields_ = 0;
    std::size_t batch_integers_ = 0;
    std::int64_t batch_first_line_ = 0;
    bool batch_on_own_lines_ = false;
    // With counting_lines_, the line ends before the buffer offset line_mark_ are counted.
    bool counting_lines_ = false;
    std::size_t line_mark_ = 0;
    std::int64_t line_ends_before_mark_ = 0;
};

}  // namespace stepavg
