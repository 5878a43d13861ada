/*
 * Checks that a cursor over text and the index of the tokens ahead of it stay in step. Whatever
 * moves the cursor, be it dropping a line, taking a token or advancing by some bytes, must also
 * move the index's next token, and a refill of the buffer must leave no old token behind. The
 * texts are in memory and short, so offsets and token numbers can be counted by hand.
 */
#include "reading/token_cursor.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "reading/kernels/reading_kernels.hpp"

namespace {

using stepavg::block_reader;
using stepavg::dropped_line;
using stepavg::token_cursor;

// A cursor on `text`, all of it held and indexed.
struct indexed_text {
    explicit indexed_text(const std::string& text) : cursor(block_reader::in_memory(std::span<const char>(text), 0)) {
        // All refills come before the indexing, because a refill can clear the index.
        while (cursor.refill()) {
        }
        cursor.index_ahead(stepavg::plain_kernels().find_token_bounds);
    }
    // The text starts at offset 0, so the offset is also the position in the text.
    std::size_t at() const { return static_cast<std::size_t>(cursor.offset()); }
    token_cursor cursor;
};

// Tokens are numbered from 0: in "x y\n5" the dropped line holds tokens 0 and 1, so the next is 2
// and the cursor stands at 4, behind the line end. Where the answer is `not_in_index`, neither the
// cursor nor the next token has moved.
TEST(TokenCursor, DropsTheRestOfALineThroughTheIndex) {
    const struct {
        const char* name;
        std::string text;
        dropped_line dropped;
        std::size_t cursor_after;  // where the cursor stands then
        std::size_t next_token;    // and the next token
    } cases[] = {
        {"line end at the cursor", "\n5", dropped_line::white_space, 1, 0},
        {"CR LF at the cursor", "\r\n5", dropped_line::white_space, 2, 0},
        {"white space, then the line end", " \t \n 5", dropped_line::white_space, 4, 0},
        {"text before the line end", "x y\n5", dropped_line::text, 4, 2},
        {"no line end", "x y", dropped_line::not_in_index, 0, 0},
        {"no token behind the line end", "x\n ", dropped_line::not_in_index, 0, 0},
        {"line end beyond one line read", std::string(stepavg::max_line_read, ' ') + "\n5", dropped_line::not_in_index,
         0, 0},
    };
    for (const auto& c : cases) {
        indexed_text input(c.text);
        token_cursor& cursor = input.cursor;
        EXPECT_EQ(cursor.drop_rest_of_line(cursor.position(), cursor.tokens().next), c.dropped) << c.name;
        EXPECT_EQ(input.at(), c.cursor_after) << c.name;
        EXPECT_EQ(cursor.tokens().next, c.next_token) << c.name;
    }
}

TEST(TokenCursor, GivesTheNextTokenOnlyWhileTheCursorStandsBeforeItsStart) {
    const std::string text = "12 34 56";
    indexed_text input(text);
    token_cursor& cursor = input.cursor;
    ASSERT_NE(cursor.next_whole_token(), nullptr);
    cursor.take_token();
    EXPECT_EQ(input.at(), 2u);
    // A general read that stops inside a token leaves it to the general reads.
    cursor.advance_to(cursor.position() + 2);
    // The cursor is at offset 4, inside "34", which spans 3 to 5. It is still the next token in
    // the index, but can no longer be had whole.
    EXPECT_EQ(cursor.next_whole_token(), nullptr);
    EXPECT_EQ(cursor.tokens().next, 1u);
    // One that passes its end passes it in the index too.
    cursor.advance_to(cursor.position() + 1);
    EXPECT_EQ(cursor.tokens().next, 2u);
    ASSERT_NE(cursor.next_whole_token(), nullptr);
    // `next_whole_token` gives the end of the token, which together with its start bounds the
    // text.
    EXPECT_EQ(std::string(cursor.tokens().next_start(), cursor.next_whole_token()), "56");
    // The advance stops inside "56", where taking a token is not allowed. Only a debug build
    // expects the death; with NDEBUG, gtest just runs the block.
    EXPECT_DEBUG_DEATH(
        {
            cursor.advance_to(cursor.position() + 2);
            cursor.take_token();
        },
        "");
}

TEST(TokenCursor, ClearsTheIndexWhenTheBufferMoves) {
    const std::string text = "1 2 3 4";
    // Blocks of 2 bytes: the first refill brings "1 ", enough to index one token, and leaves more
    // text for a second refill.
    token_cursor cursor(block_reader::in_memory(std::span<const char>(text), 0, 2));
    ASSERT_TRUE(cursor.refill());
    cursor.index_ahead(stepavg::plain_kernels().find_token_bounds);
    ASSERT_TRUE(cursor.tokens().has_next());
    ASSERT_TRUE(cursor.refill());
    EXPECT_FALSE(cursor.tokens().has_next());
    EXPECT_TRUE(cursor.index_is_spent());
}

}  // namespace
