#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "common/table_constants.hpp"
#include "reading/block_reader.hpp"
#include "reading/kernels/token_index.hpp"

namespace stepavg {

// What a discard read through the index dropped.
enum class dropped_line : std::uint8_t {
    not_in_index,  // nothing moved: the line end or the token behind it is not in the index
    white_space,
    text,
};

// Where the reads stand in the bytes of a block reader, together with the index of the tokens
// ahead, and the rule that ties the two: every token that the index has passed ends at or
// before the cursor, and the index always describes the bytes as the buffer holds them now,
// so it is cleared whenever the buffer moves. The fast reads take the next indexed token only
// while the cursor stands at or before its start; a general read that moves the cursor into
// or beyond indexed tokens passes them here. Debug builds check the rule after every move.
class token_cursor {
public:
    explicit token_cursor(block_reader blocks) : blocks_(std::move(blocks)), position_(blocks_.begin()) {}

    const block_reader& blocks() const { return blocks_; }
    const token_index& tokens() const { return tokens_; }
    const char* position() const { return position_; }
    const char* limit() const { return blocks_.limit(); }
    std::uint64_t offset() const { return blocks_.offset_of(position_); }

    // The moves of the buffer; each clears the index.
    // Reads the next block behind the bytes held; false when no byte was added.
    [[nodiscard]] bool refill() {
        if (blocks_.ended()) return false;
        const bool added = blocks_.refill(position_);
        tokens_.clear();
        check_rule();
        return added;
    }
    [[nodiscard]] bool rewind() {
        const bool rewound = blocks_.rewind();
        place_at_start();
        return rewound;
    }
    void read_range(block_reader::byte_range range) {
        blocks_.read_range(range);
        place_at_start();
    }
    void read_bytes(std::span<const char> bytes, std::uint64_t offset) {
        blocks_.read_bytes(bytes, offset);
        place_at_start();
    }

    // A general read moved the cursor forward to `p`, within the bytes held: the tokens that
    // it consumed are no longer ahead.
    void advance_to(const char* p) {
        assert(p >= position_ && p <= blocks_.limit());
        position_ = p;
        while (tokens_.has_next() && tokens_.next_end() <= position_) ++tokens_.next;
        check_rule();
    }

    // True when the index should be made (again): it is empty, or it has no whole token left
    // and the cursor passed the end of the bytes it looked at.
    bool index_is_spent() const { return tokens_.covered_end == nullptr || position_ >= tokens_.covered_end; }
    // Indexes the tokens ahead of the cursor, at most a span of them.
    void index_ahead(token_index::bounds_finder find_bounds) {
        const char* const end =
            position_ + std::min(token_index::span, static_cast<std::size_t>(blocks_.limit() - position_));
        tokens_.build(position_, end, blocks_.ends_at(end), find_bounds);
        check_rule();
    }
    void clear_index() { tokens_.clear(); }

    // The end of the next token when the index has it and the cursor stands before its start,
    // otherwise nothing.
    const char* next_whole_token() const {
        return tokens_.has_next() && position_ <= tokens_.next_start() ? tokens_.next_end() : nullptr;
    }
    // Moves the cursor behind the next token, which next_whole_token() gave.
    void take_token() {
        assert(next_whole_token() != nullptr);
        position_ = tokens_.next_end();
        ++tokens_.next;
        check_rule();
    }

    // The discard read from `from` (the cursor, or the end of the token before `first_token`),
    // through the index: when the line end lies within the reach of one line read
    // (max_line_read characters; a CR LF pair counts as one, so bytes are an upper bound) and
    // an indexed token follows it, moves the cursor behind the line end and the index past the
    // tokens before it, the first of which is `first_token`.
    dropped_line drop_rest_of_line(const char* from, std::size_t first_token) {
        assert(from >= position_ && first_token >= tokens_.next);
        // As a rule the line end stands right at `from`, and the first token is behind it.
        if (const char* behind = past_line_end_at(from); behind != nullptr && first_token < tokens_.count) {
            move_behind_line_end(behind, first_token);
            return dropped_line::white_space;
        }
        const auto reach = std::min(max_line_read, static_cast<std::size_t>(blocks_.limit() - from));
        const auto* line_end = static_cast<const char*>(std::memchr(from, '\n', reach));
        if (line_end == nullptr) return dropped_line::not_in_index;
        std::size_t token = first_token;
        while (token < tokens_.count && tokens_.start_of(token) < line_end) ++token;
        if (token == tokens_.count) return dropped_line::not_in_index;
        move_behind_line_end(line_end + 1, token);
        return token != first_token ? dropped_line::text : dropped_line::white_space;
    }

    // Behind the line end (LF, or CR LF) that starts at `p`; nothing when none does. The byte
    // behind a CR is readable: the stop byte at the latest.
    static const char* past_line_end_at(const char* p) {
        if (p[0] == '\n') return p + 1;
        return p[0] == '\r' && p[1] == '\n' ? p + 2 : nullptr;
    }

private:
    void move_behind_line_end(const char* behind, std::size_t first_token) {
        position_ = behind;
        tokens_.next = first_token;
        check_rule();
    }
    void place_at_start() {
        position_ = blocks_.begin();
        tokens_.clear();
        check_rule();
    }
    void check_rule() const {
        assert(position_ >= blocks_.begin() && position_ <= blocks_.limit());
        assert(tokens_.next <= tokens_.count);
        assert(tokens_.next == 0 || tokens_.end_of(tokens_.next - 1) <= position_);
        assert(tokens_.count == 0 ||
               (tokens_.origin >= blocks_.begin() && tokens_.end_of(tokens_.count - 1) <= blocks_.limit()));
    }

    block_reader blocks_;
    token_index tokens_;
    const char* position_;
};

}  // namespace stepavg
