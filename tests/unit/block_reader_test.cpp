#include "reading/block_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "input_fixture.hpp"

namespace {

using stepavg::block_reader;
using stepavg::input_source;
using stepavg::testing::file_with;
using stepavg::testing::pipe_with;

const std::size_t block_sizes[] = {1, 3, 7, block_reader::default_block_size};

// What a reader delivered, consumed block by block as the reads do, with the offsets that it
// told for the bytes it held; each block must end with the stop byte.
struct delivered {
    std::string bytes;
    bool offsets_agree = true;
    bool stop_byte_after_every_block = true;
};

delivered read_all(block_reader& reader, std::uint64_t first_offset) {
    delivered got;
    const char* cursor = reader.begin();
    do {
        got.stop_byte_after_every_block = got.stop_byte_after_every_block && *reader.limit() == '\0';
        got.offsets_agree = got.offsets_agree && reader.offset_of(cursor) == first_offset + got.bytes.size();
        got.bytes.append(cursor, reader.limit());
        cursor = reader.limit();
    } while (reader.refill(cursor));
    got.offsets_agree = got.offsets_agree && reader.offset_of(cursor) == first_offset + got.bytes.size();
    return got;
}

std::span<const char> span_of(const std::string& bytes) { return {bytes.data(), bytes.size()}; }

// Every source gives the same bytes, cut at the first byte 0x1A, with the same stop byte and
// offsets, whatever the block size; the bytes read already may end anywhere.
TEST(BlockReader, EverySourceDeliversTheBytesUpToTheFirstEndOfFileByte) {
    const struct {
        std::string bytes;
        std::string delivered;
    } cases[] = {
        {"", ""},
        {"12 3.5\r\n-4\n", "12 3.5\r\n-4\n"},
        {std::string("a\0b\n", 4), std::string("a\0b\n", 4)},
        {"ab\x1a"
         "cd\x1a"
         "e",
         "ab"},
        {"\x1a"
         "abc",
         ""},
        {"abc\x1a", "abc"},
    };
    constexpr std::uint64_t offset = 1000;
    for (const auto& c : cases) {
        const bool cut = c.delivered.size() != c.bytes.size();
        for (std::size_t block_size : block_sizes) {
            const auto where = [&](const char* source) {
                return ::testing::Message()
                       << source << ", block size " << block_size << ", bytes \"" << c.bytes << '"';
            };
            const auto expect_delivered = [&](block_reader& reader, std::uint64_t first, const char* source) {
                const delivered got = read_all(reader, first);
                EXPECT_EQ(got.bytes, c.delivered) << where(source);
                EXPECT_TRUE(got.offsets_agree) << where(source);
                EXPECT_TRUE(got.stop_byte_after_every_block) << where(source);
                EXPECT_TRUE(reader.ended()) << where(source);
                EXPECT_EQ(reader.met_end_of_file_byte(), cut) << where(source);
                EXPECT_FALSE(reader.read_error()) << where(source);
            };
            auto file = file_with(c.bytes);
            block_reader sequential =
                block_reader::from_start(input_source::seekable_file(file.get(), c.bytes.size()), {}, block_size);
            expect_delivered(sequential, 0, "file");

            auto ranged_file = file_with("xx" + c.bytes);
            block_reader ranged = block_reader::of_range(ranged_file.get(), block_reader::byte_range{2}, block_size);
            expect_delivered(ranged, 2, "range");

            block_reader in_memory = block_reader::in_memory(span_of(c.bytes), offset, block_size);
            expect_delivered(in_memory, offset, "memory");

            for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
                const std::string read_already = c.bytes.substr(0, split);
                // The rest of the stream from a file: read as a pipe is, from where it stands.
                auto rest = file_with(c.bytes.substr(split));
                block_reader taking_over = block_reader::taking_over(input_source::stream_of(rest.get()),
                                                                     span_of(read_already), offset, block_size);
                expect_delivered(taking_over, offset, "read already, then the descriptor");
            }
        }
    }
}

TEST(BlockReader, ReadsARangeUpToItsEndAndAnotherRangeInTheSameBuffer) {
    auto file = file_with("0123456789");
    for (std::size_t block_size : block_sizes) {
        block_reader reader = block_reader::of_range(file.get(), block_reader::byte_range{2, 6}, block_size);
        EXPECT_EQ(read_all(reader, 2).bytes, "2345");
        EXPECT_FALSE(reader.met_end_of_file_byte());
        reader.read_range({7});
        EXPECT_EQ(read_all(reader, 7).bytes, "789");
    }
}

// The bytes before the cursor may go, the others stay: the cursor moves with its byte, and the
// offsets stay those of the file.
TEST(BlockReader, KeepsTheBytesFromTheCursorOnAcrossRefills) {
    const std::string bytes = "abcdefghijklmnopqrstuvwxyz";
    for (std::size_t block_size : {std::size_t{1}, std::size_t{4}}) {
        block_reader reader = block_reader::in_memory(span_of(bytes), 50, block_size);
        const char* cursor = reader.begin();
        // Half of what is held is consumed before each refill.
        while (reader.refill(cursor)) cursor += (reader.limit() - cursor) / 2;
        const std::uint64_t at = reader.offset_of(cursor);
        ASSERT_LE(at - 50, bytes.size());
        EXPECT_EQ(std::string(cursor, reader.limit()), bytes.substr(static_cast<std::size_t>(at - 50)));
        EXPECT_EQ(reader.at_offset(at), cursor);
    }
}

TEST(BlockReader, RewindsByASeekOrFromTheKeptBytesOnceOrNotAtAll) {
    // Less than a pipe's atomic write: the writer is done once the reader meets the 0x1A.
    const std::string bytes = std::string(3 * 1024, 'h') + "\n1 2\n";
    const std::string input = bytes + "\x1a"
                                      "after";
    for (std::size_t block_size : {std::size_t{5}, block_reader::default_block_size}) {
        auto file = file_with(input);
        block_reader seekable =
            block_reader::from_start(input_source::seekable_file(file.get(), input.size()), {}, block_size);
        read_all(seekable, 0);
        ASSERT_TRUE(seekable.rewind());
        EXPECT_EQ(read_all(seekable, 0).bytes, bytes);
        EXPECT_TRUE(seekable.met_end_of_file_byte());

        // A pipe keeps every byte up to its first rewind, and drops them from then on.
        pipe_with pipe(input);
        block_reader piped = block_reader::from_start(input_source::stream_of(pipe.read_end.get()), {}, block_size);
        read_all(piped, 0);
        ASSERT_TRUE(piped.rewind());
        EXPECT_EQ(read_all(piped, 0).bytes, bytes);
        EXPECT_TRUE(piped.met_end_of_file_byte());
        EXPECT_FALSE(piped.rewind());
        EXPECT_FALSE(piped.read_error());

        // The sources read once read as ended after a rewind.
        block_reader in_memory = block_reader::in_memory(span_of(bytes), 0, block_size);
        read_all(in_memory, 0);
        EXPECT_FALSE(in_memory.rewind());
        EXPECT_EQ(read_all(in_memory, 0).bytes, "");
    }
}

}  // namespace
