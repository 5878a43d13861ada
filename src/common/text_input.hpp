#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/character_classes.hpp"
#include "common/record_batch.hpp"
#include "common/table_constants.hpp"
#include "common/short_number_forms.hpp"
#include "common/token_index.hpp"

namespace stepavg {

// How numbers are read. The fast ways take the short forms of whole tokens from an index of the
// block: four tokens at a time where the processor has the vector instructions for it, one by one
// otherwise. The general way takes every number piece by piece. All read the same: the general
// way is kept as the reference that tests hold the fast ways to.
enum class read_strategy : std::uint8_t { fastest, short_forms, general_only };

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
    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;

    // "%lf": skips white space across line ends, then reads one number. A value that was not
    // stored is left unchanged.
    read_status read_number(double& value) {
        if (const char* token_end = fast_ ? next_whole_token() : nullptr) {
            const char* p = tokens_.next_start();
            const auto length = static_cast<std::size_t>(token_end - p);
            if (length <= 8 ? read_short_decimal_token(p, length, value)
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
            if (length <= 8 && read_short_integer_token(p, length, value)) return take_token();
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
        // As a rule only white space with a line end in it stands before the next token: then
        // the line end is found in the index's stretch without a character-by-character read.
        if (fast_ && next_whole_token() != nullptr && drop_rest_of_line(cursor_, tokens_.next)) return true;
        return read_line_into(nullptr);
    }

    bool end_of_input() const { return end_indicator_; }
    // True once a read of the file failed for another reason than its end.
    bool read_error() const { return read_error_; }

    // Back to the first byte; clears the end-of-input indicator. False when that is impossible.
    bool rewind();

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
            return true;
        }
        const auto reach = std::min(max_line_read, static_cast<std::size_t>(limit_ - from));
        const auto* line_end = static_cast<const char*>(std::memchr(from, '\n', reach));
        if (line_end == nullptr) return false;
        std::size_t token = first_token;
        while (token < tokens_.count && tokens_.start_of(token) < line_end) ++token;
        if (token == tokens_.count) return false;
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
    void make_room(std::size_t kept);
    void set_filled(std::size_t consumed, std::size_t filled);

    int fd_;
    std::size_t block_size_;
    bool fast_;
    bool token_vectors_;
    bool seekable_;
    bool keeping_every_byte_;
    // The bytes read and not dropped yet, followed by one zero byte that stops every scan:
    // it is neither white space nor part of a number, and a scan that stops on it tells by
    // its position that the block ended there. The padding behind it lets the short forms
    // load whole words.
    static constexpr std::size_t stop_padding = 16;
    static constexpr std::size_t read_alignment = 64;
    std::vector<char> buffer_;
    const char* cursor_ = nullptr;
    const char* limit_ = nullptr;
    token_index tokens_;
    bool source_ended_ = false;
    bool end_indicator_ = false;
    bool read_error_ = false;
};

}  // namespace stepavg
