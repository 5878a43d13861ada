// A stream cut into chunks as it comes through a pipe: every chunk but the last ends with a line
// end, the chunks together are the stream up to its end or its first 0x1A, and a line that no
// chunk can hold is handed on with the bytes read so far.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "reading/stream_chunks.hpp"
#include "support/scratch_files.hpp"

namespace {

using stepavg::stream_bytes;
using stepavg::stream_chunks;
using stepavg::testing::pipe_with;

struct cut_stream {
    std::string joined;
    bool every_chunk_ends_a_line = true;
    bool all_whole = true;
};

cut_stream cut(std::string_view read_already, const std::string& piped, std::size_t chunk_bytes) {
    pipe_with pipe(piped);
    stream_chunks stream(pipe.read_end.get(), std::span<const char>(read_already), 7, true);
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
    // The writer's rest, so that it never writes into a pipe that nobody reads.
    char rest[4096];
    while (stepavg::platform::read_some(pipe.read_end.get(), rest, sizeof rest) > 0) {
    }
    return result;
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

TEST(StreamChunks, HandOnALineLongerThanAnyChunkWithTheBytesReadSoFar) {
    // Longer by far than the reads that take a chunk beyond the longest.
    const std::string long_line(stream_chunks::longest_chunk + (std::size_t{4} << 20), '7');
    const cut_stream result = cut("", "1 2\n" + long_line + "\n3 4\n", std::size_t{1} << 16);
    EXPECT_FALSE(result.all_whole);
    EXPECT_GE(result.joined.size(), stream_chunks::longest_chunk);
    EXPECT_TRUE(("1 2\n" + long_line).starts_with(result.joined));
}

}  // namespace
