// The inflating stream of the run hands over the bytes that one inflater gives of the whole
// input, on one thread and on several: the members whose headers tell their sizes (BGZF blocks,
// zstd frames) and the common gzip members of a concatenated file, whose starts are guessed,
// are inflated apart and at once, in pieces, and the first damage in file order is the same
// error at the same compressed byte. CI runs these under ThreadSanitizer. The fixtures
// are made with the formats' own commands, where present.
#include "reading/compressed/inflating_stream.hpp"
#include "reading/compressed/member_extent.hpp"
#include "reading/compressed/whole_members.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/compressed_fixtures.hpp"
#include "support/scratch_files.hpp"

namespace stepavg {
namespace {

using testing::command_present;
using testing::compressed;

// Rows enough for several pieces of about a megabyte.
std::string table_of_megabytes() {
    std::string table;
    for (int i = 0; i < 150000; ++i)
        table += "2001 1 1 " + std::to_string(i % 24 + 1) + " " + std::to_string(i % 977) + ".5 7\n";
    return table;
}

struct stream_end {
    std::string bytes;
    inflating_outcome outcome;
    std::size_t loans = 0;
};

// How the reader takes the bytes: copied, or lent where they can be (a few loans kept at a
// time, the room before each written over), copied otherwise, as the chunks of the run take them.
enum class taking { reads, borrows };

stream_end inflate_on(compressed_format format, const std::string& packed, unsigned threads,
                      member_guessing guessing = {}, taking how = taking::reads) {
    stream_end end;
    inflating_stream stream(guessing);
    EXPECT_TRUE(stream.start(format, testing::scratch_file_with(packed), {}, threads));
    {
        std::vector<lent_bytes> kept;
        char block[65536];
        for (std::size_t turn = 0;; ++turn) {
            if (how == taking::borrows && turn % 3 != 2) {
                lent_bytes lent = stream.lend_some();
                if (lent.lent()) {
                    EXPECT_FALSE(lent.bytes.empty());
                    EXPECT_GE(lent.room_before, inflated_members::room_before);
                    std::fill(lent.bytes.data() - lent.room_before, lent.bytes.data(), 'x');
                    end.bytes.append(lent.bytes.data(), lent.bytes.size());
                    ++end.loans;
                    if (kept.size() == 3) kept.erase(kept.begin());
                    kept.push_back(std::move(lent));
                    continue;
                }
            }
            const std::size_t count = stream.read_some(block, turn % 2 == 0 ? sizeof block : 1000);
            if (count == 0) break;
            end.bytes.append(block, count);
        }
    }
    end.outcome = stream.finish();
    return end;
}

struct fixture {
    std::string name;
    compressed_format format;
    std::string packed;
    // What it inflates to, where that is not the table it was made of.
    std::string plain;
    // Two places to damage it at, where that is not a third and two thirds in.
    std::vector<std::size_t> damage_at;
};

std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

std::string little_endian(std::uint32_t value, int count) {
    std::string bytes;
    for (int k = 0; k < count; ++k) bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
    return bytes;
}

// The header of a gzip member, ten bytes, as gzip writes it on Unix.
const std::string member_header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);

// A gzip member that holds `data` in stored deflate blocks: its compressed bytes are the data
// as they stand, so that a member header in the data is one in the file.
std::string stored_member(std::string_view data) {
    constexpr std::size_t largest_stored_block = 65535;
    std::string member = member_header;
    std::size_t at = 0;
    do {
        const std::size_t count = std::min(largest_stored_block, data.size() - at);
        member += static_cast<char>(at + count == data.size() ? 1 : 0);
        member += little_endian(static_cast<std::uint32_t>(count), 2) + little_endian(~count & 0xFFFF, 2);
        member.append(data.substr(at, count));
        at += count;
    } while (at < data.size());
    return member + little_endian(crc32_of(data), 4) + little_endian(static_cast<std::uint32_t>(data.size()), 4);
}

// Common gzip members one after another, as cat a.gz b.gz makes them: one large and many small
// members, and members whose bytes hold what looks like a member's header where a piece may be
// cut (a wrong guess), one of them larger than the reach of a guess.
fixture gzip_members_of(const std::string& table) {
    std::string plain;
    for (std::size_t at = 0; at < table.size(); at += 50000) plain.append(table, at, 50000).append(member_header);
    const std::string once = plain;
    plain += once + once;
    std::string packed;
    std::size_t at = 0;
    const auto gzip_of = [&](std::size_t count) {
        packed += compressed("gzip", plain.substr(at, count), "-1");
        at += count;
    };
    const auto stored_of = [&](std::size_t count) {
        packed += stored_member(std::string_view(plain).substr(at, count));
        at += count;
    };
    gzip_of(500000);
    for (int k = 0; k < 40; ++k) gzip_of(2000);
    stored_of(1200000);
    gzip_of(700000);
    stored_of(4600000);
    gzip_of(plain.size() - at);
    // In the deflate data of the first member, and in the large stored one.
    return {"gzip_members", compressed_format::gzip, packed, plain, {60000, packed.size() * 2 / 3}};
}

// xz streams joined, with stream padding: blocks that tell their sizes, of several checks, and
// a stream of one block without them, as one-thread xz writes it.
std::string xz_streams_of(const std::string& plain, const std::string& block_size) {
    const std::size_t third = plain.size() / 3;
    const std::string blocks = "-T2 --block-size=" + block_size;
    return compressed("xz", plain.substr(0, third), blocks) + std::string(8, '\0') +
           compressed("xz", plain.substr(third, third), blocks + " --check=sha256") +
           compressed("xz", plain.substr(2 * third, 5000), "-T1 --check=crc32") + std::string(4, '\0') +
           compressed("xz", plain.substr(2 * third + 5000), blocks + " --check=none");
}

std::vector<fixture> fixtures_of(const std::string& plain) {
    std::vector<fixture> made;
    if (command_present("xz")) {
        made.push_back({"xz_blocks", compressed_format::xz, compressed("xz", plain, "-T2 --block-size=64KiB"), {}, {}});
        made.push_back({"xz_streams", compressed_format::xz, xz_streams_of(plain, "200KiB"), {}, {}});
        // Blocks of several pieces each, the second stream's with a larger dictionary.
        made.push_back({"xz_large_blocks",
                        compressed_format::xz,
                        compressed("xz", plain.substr(0, plain.size() / 2), "-T2 --block-size=1500KiB") +
                            compressed("xz", plain.substr(plain.size() / 2), "-7 -T2 --block-size=1MiB"),
                        {},
                        {}});
    }
    if (command_present("gzip")) made.push_back(gzip_members_of(plain));
    if (command_present("bgzip")) made.push_back({"bgzf", compressed_format::gzip, compressed("bgzip", plain), {}, {}});
    if (command_present("zstd")) {
        std::string frames;
        for (std::size_t at = 0; at < plain.size(); at += 700000)
            frames += compressed("zstd", plain.substr(at, 700000));
        made.push_back({"zstd_frames", compressed_format::zstd, frames, {}, {}});
        // A frame larger than is held whole, between frames that are: it is inflated as a
        // stream, in pieces, and the frames behind it apart again.
        std::string large_plain;
        while (large_plain.size() <= largest_whole_member_inflated) large_plain += plain;
        const std::string small_plain = plain.substr(0, 700000);
        const std::string small_frame = compressed("zstd", small_plain);
        const std::string large_frame = compressed("zstd", large_plain, "-1");
        std::string mixed = small_frame + large_frame + small_frame + small_frame + large_frame + small_frame;
        const std::string mixed_plain =
            small_plain + large_plain + small_plain + small_plain + large_plain + small_plain;
        // In the second large frame, and in a small frame behind it.
        const std::size_t second_large = 3 * small_frame.size() + large_frame.size();
        made.push_back({"zstd_frames_with_large_ones",
                        compressed_format::zstd,
                        mixed,
                        mixed_plain,
                        {second_large + large_frame.size() / 2, mixed.size() - small_frame.size() / 2}});
    }
    return made;
}

TEST(InflatingStream, HandsOverTheBytesOfTheWholeInputOnAnyThreads) {
    const std::string plain = table_of_megabytes();
    for (const fixture& f : fixtures_of(plain)) {
        SCOPED_TRACE(f.name);
        if (f.packed.empty() || make_inflater(f.format) == nullptr) continue;
        for (const unsigned threads : {1U, 2U, 5U}) {
            for (const taking how : {taking::reads, taking::borrows}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, borrowing " << (how == taking::borrows));
                const stream_end end = inflate_on(f.format, f.packed, threads, {}, how);
                EXPECT_FALSE(end.outcome.failed()) << end.outcome.error;
                EXPECT_EQ(end.loans > 0, how == taking::borrows);
                EXPECT_TRUE(end.bytes == (f.plain.empty() ? plain : f.plain));
            }
        }
        // Guesses every few kilobytes, pieces of a few dozen: most end inside a member.
        for (const taking how : {taking::reads, taking::borrows}) {
            const stream_end small = inflate_on(f.format, f.packed, 3, {4096, 65536, 40000}, how);
            EXPECT_FALSE(small.outcome.failed()) << small.outcome.error;
            EXPECT_TRUE(small.bytes == (f.plain.empty() ? plain : f.plain));
        }
    }
}

// How the format's inflater reading the whole input at once ends: its reason, and where the
// member begins in which it found it; `plain_size`: at most what the input inflates to.
struct whole_input_end {
    std::string error;
    std::size_t member_start = 0;
};
whole_input_end inflate_whole(compressed_format format, std::string_view packed, std::size_t plain_size) {
    const std::unique_ptr<inflater> whole = make_inflater(format);
    std::string room(plain_size + 1, '\0');
    std::size_t taken = 0;
    std::string_view reason;
    for (std::size_t produced = 0; reason.empty();) {
        const inflate_step step = whole->inflate(packed.substr(taken), std::span<char>(room).subspan(produced), true);
        taken += step.consumed;
        produced += step.produced;
        reason = step.error;
        if (step.consumed == 0 && step.produced == 0) break;
    }
    return {std::string(format_name(format)).append(": ").append(reason),
            taken - static_cast<std::size_t>(whole->taken_of_member())};
}

TEST(InflatingStream, FirstDamageInFileOrderIsTheSameErrorOnAnyThreads) {
    const std::string plain = table_of_megabytes();
    for (fixture f : fixtures_of(plain)) {
        SCOPED_TRACE(f.name);
        if (f.packed.empty() || make_inflater(f.format) == nullptr) continue;
        // Two damaged places: the first one in file order is the error.
        if (f.damage_at.empty()) f.damage_at = {f.packed.size() / 3, f.packed.size() * 2 / 3};
        for (const std::size_t at : f.damage_at) f.packed[at] = static_cast<char>(f.packed[at] ^ 0x10);
        const stream_end one = inflate_on(f.format, f.packed, 1);
        ASSERT_TRUE(one.outcome.failed());
        EXPECT_LT(one.outcome.offset, f.damage_at.back());
        // As the format's inflater reading the whole input at once finds it.
        const whole_input_end whole = inflate_whole(f.format, f.packed, (f.plain.empty() ? plain : f.plain).size());
        EXPECT_EQ(one.outcome.error, whole.error);
        EXPECT_EQ(one.outcome.offset, whole.member_start);
        for (const unsigned threads : {2U, 5U}) {
            SCOPED_TRACE(threads);
            for (const taking how : {taking::reads, taking::borrows}) {
                const stream_end many = inflate_on(f.format, f.packed, threads, {}, how);
                EXPECT_EQ(many.outcome.error, one.outcome.error);
                EXPECT_EQ(many.outcome.offset, one.outcome.offset);
                EXPECT_TRUE(many.bytes == one.bytes);
            }
        }
    }
}

// A BGZF block whose size holds bytes between the end of its deflate data and its trailer: the
// trailer of the member is where its deflate data ends, so these bytes are read as a wrong
// trailer, and the block inflated whole at once must not take the trailer at its end instead.
TEST(InflatingStream, BgzfBlockWithBytesBehindItsDeflateDataIsTheErrorOfTheStream) {
    const std::string data = "2001 1 1 1 3.5\n2001 1 1 2 4.5\n";
    std::string deflate_data = stored_member(data).substr(member_header.size());
    deflate_data.resize(deflate_data.size() - 8);
    const std::string behind = "xyz";
    const std::size_t block_size = 18 + deflate_data.size() + behind.size() + 8;
    const std::string block = std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16) +
                              little_endian(static_cast<std::uint32_t>(block_size - 1), 2) + deflate_data + behind +
                              little_endian(crc32_of(data), 4) +
                              little_endian(static_cast<std::uint32_t>(data.size()), 4);
    ASSERT_EQ(block.size(), block_size);
    const whole_input_end whole = inflate_whole(compressed_format::gzip, block, data.size());
    ASSERT_NE(whole.error, "gzip: ");
    for (const unsigned threads : {1U, 3U}) {
        const stream_end end = inflate_on(compressed_format::gzip, block + block, threads);
        EXPECT_EQ(end.outcome.error, whole.error);
        EXPECT_EQ(end.outcome.offset, whole.member_start);
        EXPECT_EQ(end.bytes, data);
    }
}

// The starts of the BGZF blocks of `blocks`, walked by the sizes that their headers tell.
std::vector<std::size_t> bgzf_block_starts(const std::string& blocks) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 18 <= blocks.size();) {
        starts.push_back(at);
        at += (std::size_t{static_cast<unsigned char>(blocks[at + 16])} |
               std::size_t{static_cast<unsigned char>(blocks[at + 17])} << 8) +
              1;
    }
    return starts;
}

// A BGZF block whose size (BSIZE) lies by a few bytes, one way or the other: gzip reads such a
// file whole, as each member ends where its deflate data does, and so does the stream, on one
// thread and on several: the first block, the one that ends the first piece, the last block of
// data and the end-of-file block.
TEST(InflatingStream, BgzfBlockWhoseSizeLiesIsReadWhereItsDeflateDataEnds) {
    if (!command_present("bgzip") || make_inflater(compressed_format::gzip) == nullptr)
        GTEST_SKIP() << "bgzip is not installed, or this build does not read gzip";
    const std::string plain = table_of_megabytes();
    const std::string blocks = compressed("bgzip", plain);
    const std::vector<std::size_t> starts = bgzf_block_starts(blocks);
    ASSERT_GT(starts.size(), 20U);
    for (const std::size_t block : {std::size_t{0}, std::size_t{16}, starts.size() - 2, starts.size() - 1}) {
        for (const int lie : {-3, -1, 1, 3}) {
            SCOPED_TRACE(::testing::Message() << "block " << block << " told " << lie << " bytes off");
            std::string lying = blocks;
            const std::size_t at = starts[block] + 16;
            const auto told = static_cast<std::uint32_t>((std::size_t{static_cast<unsigned char>(lying[at])} |
                                                          std::size_t{static_cast<unsigned char>(lying[at + 1])} << 8) +
                                                         static_cast<std::size_t>(lie));
            lying.replace(at, 2, little_endian(told, 2));
            for (const unsigned threads : {1U, 5U}) {
                const stream_end end = inflate_on(compressed_format::gzip, lying, threads, {}, taking::borrows);
                EXPECT_FALSE(end.outcome.failed()) << end.outcome.error << " at " << end.outcome.offset;
                EXPECT_TRUE(end.bytes == plain) << end.bytes.size() << " bytes of " << plain.size();
            }
        }
    }
}

// What the xz inflater of the whole stream gives of `packed`, read as the stream of the run
// reads it: its bytes, and the error, with the start of the stream it was found in.
stream_end inflate_with_the_xz_stream(const std::string& packed) {
    stream_end end;
    const std::unique_ptr<inflater> whole = make_xz_inflater();
    std::vector<char> room(65536);
    std::size_t taken = 0;
    for (;;) {
        const inflate_step step = whole->inflate(std::string_view(packed).substr(taken), room, true);
        taken += step.consumed;
        end.bytes.append(room.data(), step.produced);
        std::string_view reason = step.error;
        if (reason.empty() && step.consumed == 0 && step.produced == 0) {
            if (taken == packed.size() && whole->at_member_end()) return end;
            reason = inflate_errors::cut_off;
        }
        if (!reason.empty()) {
            end.outcome.error = std::string("xz: ").append(reason);
            end.outcome.offset = taken - whole->taken_of_member();
            return end;
        }
    }
}

// Damage anywhere in xz streams whose blocks are inflated apart (a block header, its data, its
// check, an index, a stream footer, the padding), and the streams cut off anywhere, give the
// bytes, the error and its offset of the one stream, on one thread and on several.
TEST(InflatingStream, XzBlocksInflatedApartFailAsTheOneStreamDoes) {
    if (!command_present("xz") || make_inflater(compressed_format::xz) == nullptr)
        GTEST_SKIP() << "xz is not installed, or this build does not read xz";
    std::string plain;
    for (int i = 0; i < 4000; ++i)
        plain += "2001 1 1 " + std::to_string(i % 24 + 1) + " " + std::to_string(i % 97) + "\n";
    const std::string packed = xz_streams_of(plain, "4KiB");
    std::vector<std::string> inputs;
    for (std::size_t at = 0; at < packed.size(); at += 211) {
        for (const int bit : {0x01, 0x40}) {
            std::string damaged = packed;
            damaged[at] = static_cast<char>(damaged[at] ^ bit);
            inputs.push_back(damaged);
        }
    }
    // Around the end of the first stream and its padding, byte by byte.
    const std::size_t first_end = packed.find(std::string(8, '\0') + "\xfd"
                                                                     "7zXZ");
    ASSERT_NE(first_end, std::string::npos);
    for (std::size_t at = first_end - 40; at < first_end + 20; ++at) {
        std::string damaged = packed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        inputs.push_back(damaged);
        inputs.push_back(packed.substr(0, at));
    }
    for (std::size_t size = 0; size < packed.size(); size += 397) inputs.push_back(packed.substr(0, size));
    inputs.push_back(packed + std::string(3, '\0'));
    inputs.push_back(packed + "xz");
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE(k);
        const stream_end expected = inflate_with_the_xz_stream(inputs[k]);
        for (const unsigned threads : {1U, 2U, 4U}) {
            const stream_end end = inflate_on(compressed_format::xz, inputs[k], threads, {}, taking::borrows);
            ASSERT_EQ(end.outcome.error, expected.outcome.error) << threads << " threads";
            ASSERT_EQ(end.outcome.offset, expected.outcome.offset) << threads << " threads";
            ASSERT_TRUE(end.bytes == expected.bytes)
                << threads << " threads: " << end.bytes.size() << " bytes of " << expected.bytes.size();
        }
    }
}

}  // namespace
}  // namespace stepavg
