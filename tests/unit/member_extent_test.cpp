// The extent of a member told by its headers: whole once all its bytes are given, and for every
// shorter start of it, a wish for more, never a wrong size; members of unknown size stay
// unknown, to be inflated as one stream.
#include "reading/compressed/member_extent.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace stepavg {
namespace {

std::string little_endian(std::uint64_t value, std::size_t count) {
    std::string bytes;
    for (std::size_t k = 0; k < count; ++k) bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
    return bytes;
}

// A BGZF block around `data` (its deflate bytes need not be valid to be sized), telling
// `inflated` bytes in its trailer.
std::string bgzf_block(const std::string& data, std::uint32_t inflated, const std::string& more_extra = "") {
    const std::size_t size = 12 + more_extra.size() + 6 + data.size() + 8;
    const std::string extra_with_size = more_extra + "BC" + little_endian(2, 2) + little_endian(size - 1, 2);
    return std::string("\x1f\x8b\x08\x04", 4) + little_endian(0, 4) + std::string("\x00\xff", 2) +
           little_endian(extra_with_size.size(), 2) + extra_with_size + data + little_endian(0, 4) +
           little_endian(inflated, 4);
}

// A zstd frame of one raw block and one RLE block; `descriptor` is its frame header descriptor,
// followed by `header_rest` (window, dictionary, content size), and a checksum where it asks.
std::string zstd_frame(unsigned char descriptor, const std::string& header_rest, bool checksum) {
    const std::string raw = "2001 1 1 1 5\n";
    std::string frame = little_endian(0xFD2FB528, 4) + static_cast<char>(descriptor) + header_rest;
    frame += little_endian(raw.size() << 3 | 0 << 1 | 0, 3) + raw;
    frame += little_endian(7 << 3 | 1 << 1 | 1, 3) + "x";
    if (checksum) frame += "ABCD";
    return frame;
}

struct extent_case {
    std::string name;
    friend void PrintTo(const extent_case& c, std::ostream* os) { *os << c.name; }
    compressed_format format;
    std::string member;
    // The inflated bound that it tells.
    std::size_t inflated;
};

std::vector<extent_case> whole_cases() {
    return {
        {"bgzf_block", compressed_format::gzip, bgzf_block("deflate data", 1234), 1234},
        {"bgzf_block_with_another_subfield_first", compressed_format::gzip,
         bgzf_block("data", 99, "XY" + little_endian(3, 2) + "abc"), 99},
        {"bgzf_end_of_file_block", compressed_format::gzip, bgzf_block(std::string("\x03\x00", 2), 0), 0},
        // A window descriptor of 2^20, no content size: the blocks bound it, 13 + 7 bytes.
        {"zstd_frame_walked_by_its_blocks", compressed_format::zstd, zstd_frame(0x04, "\x50", true), 20},
        // One segment, content size of one byte: the frame tells its size.
        {"zstd_frame_that_tells_its_size", compressed_format::zstd, zstd_frame(0x20, "\x14", false), 20},
        {"zstd_skippable_frame", compressed_format::zstd, little_endian(0x184D2A53, 4) + little_endian(3, 4) + "abc",
         0},
    };
}

class WholeMember : public ::testing::TestWithParam<extent_case> {};

TEST_P(WholeMember, IsToldOnceAllItsBytesAreThereAndWantsMoreBefore) {
    const extent_case& c = GetParam();
    const std::string followed = c.member + "and the next member";
    const member_extent extent = extent_of_member(c.format, followed);
    ASSERT_EQ(extent.found, member_extent::kind::whole);
    EXPECT_EQ(extent.compressed_size, c.member.size());
    EXPECT_EQ(extent.inflated_bound, c.inflated);
    for (std::size_t cut = 0; cut < c.member.size(); ++cut)
        EXPECT_EQ(extent_of_member(c.format, std::string_view(c.member).substr(0, cut)).found,
                  member_extent::kind::need_more)
            << "cut at " << cut;
}

INSTANTIATE_TEST_SUITE_P(MemberExtent, WholeMember, ::testing::ValuesIn(whole_cases()),
                         [](const auto& named) { return named.param.name; });

TEST(MemberExtent, MembersOfUnknownOrTooLargeSizeAreLeftToTheStream) {
    std::string named_member = bgzf_block("data", 10);
    named_member[3] = 0x0C;  // FEXTRA and FNAME
    std::string without_size_field = bgzf_block("data", 10);
    without_size_field[12] = 'X';
    // Window descriptor 0xA0: 2^30 bytes, beyond what a stream takes.
    const std::string large_window = zstd_frame(0x04, "\xa0", true);
    const std::string too_large = bgzf_block("data", std::uint32_t{64} << 20);
    for (const auto& [format, member] : std::vector<std::pair<compressed_format, std::string>>{
             {compressed_format::gzip, named_member},
             {compressed_format::gzip, without_size_field},
             {compressed_format::gzip, too_large},
             {compressed_format::gzip, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03 plain gzip member", 26)},
             {compressed_format::zstd, large_window},
             {compressed_format::zstd, "not a frame at all"},
             {compressed_format::xz, std::string("\xfd\x37\x7a\x58\x5a\x00 the rest", 15)},
             {compressed_format::bzip2, "BZh91AY&SY the rest"},
         }) {
        EXPECT_EQ(extent_of_member(format, member).found, member_extent::kind::unknown) << member;
    }
}

}  // namespace
}  // namespace stepavg
