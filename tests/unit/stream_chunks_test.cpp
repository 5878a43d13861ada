// A stream cut into chunks as it comes through a pipe, or as a stream of this process lends its
// bytes: every chunk but the last ends with a line end, the chunks together are the stream up to
// its end or its first 0x1A, and a line that no chunk can hold is handed on with the bytes read
// so far.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reading/stream_chunks.hpp"
#include "support/scratch_files.hpp"

namespace {

using stepavg::byte_stream;
using stepavg::lent_bytes;
using stepavg::stream_bytes;
using stepavg::stream_chunks;
using stepavg::testing::pipe_with;

struct cut_stream {
    std::string joined;
    bool every_chunk_ends_a_line = true;
    bool all_whole = true;
};

cut_stream cut_from(const stepavg::input_source& source, std::string_view read_already, std::size_t chunk_bytes) {
    stream_chunks stream(source, std::span<const char>(read_already), 7, true);
    cut_stream result;
    stream_bytes bytes;
    std::uint64_t expected_first = 7;
    while (!stream.ended()) {
        std::uint64_t first = 0;
        const bool whole = stream.next(bytes, first, chunk_bytes);
        EXPECT_EQ(first, expected_first);
        expected_first += bytes.size();
        const std::string_view chunk(bytes.data(), bytes.size());
        result.joined += chunk;
        if (!whole) {
            result.all_whole = false;
            break;
        }
        if (!stream.ended() && (chunk.empty() || chunk.back() != '\n')) result.every_chunk_ends_a_line = false;
    }
    return result;
}

cut_stream cut(std::string_view read_already, const std::string& piped, std::size_t chunk_bytes) {
    pipe_with pipe(piped);
    cut_stream result = cut_from(stepavg::input_source::stream_of(pipe.read_end.get()), read_already, chunk_bytes);
    // The writer's rest, so that it never writes into a pipe that nobody reads.
    char rest[4096];
    while (stepavg::platform::read_some(pipe.read_end.get(), rest, sizeof rest) > 0) {
    }
    return result;
}

// A stream of this process that lends its bytes in the pieces given, each with `room_before`
// free bytes before it, as the inflating of a compressed in-file does; every other loan asked
// for is refused, when `refuse_some`, so that reads and loans take turns. It counts the loans out.
class lending_stream final : public byte_stream {
public:
    lending_stream(std::vector<std::string> pieces, std::size_t room_before, bool refuse_some)
        : pieces_(std::move(pieces)), room_before_(room_before), refuse_some_(refuse_some) {}

    std::size_t read_some(char* into, std::size_t count) override {
        while (next_ < pieces_.size() && taken_ == pieces_[next_].size()) next_to_piece();
        if (next_ == pieces_.size()) return 0;
        const std::size_t given = std::min(count, pieces_[next_].size() - taken_);
        std::memcpy(into, pieces_[next_].data() + taken_, given);
        taken_ += given;
        return given;
    }

    lent_bytes lend_some() override {
        refused_ = refuse_some_ && !refused_;
        if (refused_) return {};
        while (next_ < pieces_.size() && taken_ == pieces_[next_].size()) next_to_piece();
        if (next_ == pieces_.size()) return {};
        const std::string_view rest = std::string_view(pieces_[next_]).substr(taken_);
        const std::shared_ptr<char[]> storage(new char[room_before_ + rest.size()]);
        std::memcpy(storage.get() + room_before_, rest.data(), rest.size());
        next_to_piece();
        ++loans_out_;
        lent_bytes lent;
        lent.bytes = std::span<char>(storage.get() + room_before_, rest.size());
        lent.room_before = room_before_;
        lent.keep = std::shared_ptr<void>(storage.get(), [this, storage](void*) { --loans_out_; });
        return lent;
    }

    int loans_out() const { return loans_out_; }

private:
    void next_to_piece() {
        ++next_;
        taken_ = 0;
    }

    std::vector<std::string> pieces_;
    std::size_t room_before_;
    bool refuse_some_;
    bool refused_ = false;
    std::size_t next_ = 0;
    std::size_t taken_ = 0;
    int loans_out_ = 0;
};

// `text` in pieces of `piece_bytes`.
std::vector<std::string> pieces_of(const std::string& text, std::size_t piece_bytes) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size(); at += piece_bytes) pieces.push_back(text.substr(at, piece_bytes));
    return pieces;
}

TEST(StreamChunks, CutTheStreamAtLineEndsIntoChunksThatMakeItUp) {
    const std::string table = "2001 1 1 1 5.5\r\n2001 1 1 2 6\n\n2001 1 1 3 7.25\n2001 1 1 4 8";
    for (const std::size_t chunk_bytes : {std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{1} << 16}) {
        for (const std::size_t split : {std::size_t{0}, std::size_t{3}, std::size_t{20}}) {
            SCOPED_TRACE(testing::Message() << "chunks of " << chunk_bytes << ", read already " << split);
            const cut_stream result = cut(std::string_view(table).substr(0, split), table.substr(split), chunk_bytes);
            EXPECT_EQ(result.joined, table);
            EXPECT_TRUE(result.every_chunk_ends_a_line);
            EXPECT_TRUE(result.all_whole);
        }
    }
}

TEST(StreamChunks, EndAtTheFirstEndOfFileByte) {
    EXPECT_EQ(cut("", "2001 1 1 1 5\n2001 1\x1a 1 2 6\n", 8).joined, "2001 1 1 1 5\n2001 1");
    EXPECT_EQ(cut("2001 1\x1a", "", 8).joined, "2001 1");
}

TEST(StreamChunks, CutLentBytesWhereTheyStandWhateverThePiecesAndTheRoomBeforeThem) {
    // Lines longer than some pieces and than some rooms before them; a piece that ends inside
    // the line end of CR LF; a line that runs over pieces with no line end in them.
    const std::string table =
        "2001 1 1 1 5.5\r\n2001 1 1 2 6\n\n2001 1 1 3 7.25\n" + std::string(40, '9') + "\n2001 1 1 4 8\n2001 1 1 5 9";
    for (const std::size_t piece_bytes : {std::size_t{1}, std::size_t{7}, std::size_t{15}, std::size_t{64}}) {
        for (const std::size_t room_before : {std::size_t{0}, std::size_t{4}, std::size_t{64}}) {
            for (const std::size_t chunk_bytes : {std::size_t{1}, std::size_t{16}, std::size_t{1} << 16}) {
                for (const bool refuse_some : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "pieces of " << piece_bytes << ", room before " << room_before
                                                    << ", chunks of " << chunk_bytes << ", refusing " << refuse_some);
                    lending_stream lending(pieces_of(table.substr(5), piece_bytes), room_before, refuse_some);
                    const cut_stream result = cut_from(stepavg::input_source::made_here(lending),
                                                       std::string_view(table).substr(0, 5), chunk_bytes);
                    EXPECT_EQ(result.joined, table);
                    EXPECT_TRUE(result.every_chunk_ends_a_line);
                    EXPECT_TRUE(result.all_whole);
                    EXPECT_EQ(lending.loans_out(), 0);
                }
            }
        }
    }
}

TEST(StreamChunks, EndLentBytesAtTheirFirstEndOfFileByte) {
    for (const std::size_t piece_bytes : {std::size_t{3}, std::size_t{64}}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece_bytes);
        lending_stream lending(pieces_of("2001 1 1 1 5\n2001 1\x1a 1 2 6\n2001 1 1 3 7\n", piece_bytes), 64, false);
        EXPECT_EQ(cut_from(stepavg::input_source::made_here(lending), "", 8).joined, "2001 1 1 1 5\n2001 1");
        EXPECT_EQ(lending.loans_out(), 0);
    }
}

TEST(StreamChunks, HandOnALineLongerThanAnyChunkWithTheBytesReadSoFar) {
    // Longer by far than the reads that take a chunk beyond the longest.
    const std::string long_line(stream_chunks::longest_chunk + (std::size_t{4} << 20), '7');
    const cut_stream result = cut("", "1 2\n" + long_line + "\n3 4\n", std::size_t{1} << 16);
    EXPECT_FALSE(result.all_whole);
    EXPECT_GE(result.joined.size(), stream_chunks::longest_chunk);
    EXPECT_TRUE(("1 2\n" + long_line).starts_with(result.joined));
}

}  // namespace
