// Where a gzip member may begin is judged by its fixed header alone; the members from such a
// start are inflated as the whole stream reads them, and where the bytes or the room end inside
// a member, its inflater comes back to read on from there.
#include "reading/compressed/guessed_members.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "support/compressed_fixtures.hpp"

namespace stepavg {
namespace {

using testing::command_present;
using testing::compressed;

const std::string unix_header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);

TEST(PossibleMemberStart, IsJudgedByTheFixedHeader) {
    struct header_case {
        std::string name;
        std::string bytes;
        std::size_t expected;
    };
    const std::string no_start = "no member here";
    const std::vector<header_case> cases = {
        {"gzip_on_unix", "ab" + unix_header + "rest", 2},
        {"best_compression_unknown_system", std::string("\x1f\x8b\x08\x08\0\0\0\0\x02\xff", 10) + "x", 0},
        {"reserved_flag", "ab" + std::string("\x1f\x8b\x08\x20\0\0\0\0\0\x03", 10), 12},
        {"other_method", "ab" + std::string("\x1f\x8b\x07\x00\0\0\0\0\0\x03", 10), 12},
        {"extra_flags_gzip_never_writes", "ab" + std::string("\x1f\x8b\x08\x00\0\0\0\0\x01\x03", 10), 12},
        {"unknown_system", "ab" + std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x20", 10), 12},
        {"header_cut_off", "ab" + unix_header.substr(0, 9), 11},
        {"second_of_two", std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x40", 10) + unix_header, 10},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(possible_member_start(c.bytes, 0), c.expected);
    }
    EXPECT_EQ(possible_member_start("ab" + unix_header + unix_header, 3), 12U);
    EXPECT_EQ(possible_member_start(no_start, 0), no_start.size());
}

struct inflated_from_start {
    std::string bytes;
    std::string error;
    std::size_t consumed = 0;
    std::unique_ptr<inflater> engine;
};

inflated_from_start inflate_start(std::string_view packed, bool last, std::size_t most) {
    inflated_members into;
    inflated_from_start got;
    got.engine = inflate_from_a_member_start(packed, true, last, 100, most, into);
    got.bytes.assign(into.data(), into.size);
    got.error = into.error;
    got.consumed = into.consumed;
    return got;
}

TEST(InflateFromAMemberStart, EndsWithTheMembersOrHandsTheInflaterOn) {
    if (!command_present("gzip") || make_gzip_inflater() == nullptr) GTEST_SKIP() << "no gzip";
    std::string plain;
    for (int i = 0; i < 20000; ++i) plain += "2001 1 1 " + std::to_string(i % 24) + " " + std::to_string(i) + "\n";
    const std::string half = plain.substr(0, plain.size() / 2);
    const std::string packed = compressed("gzip", half) + compressed("gzip", plain.substr(half.size()));
    constexpr std::size_t roomy = std::size_t{1} << 24;

    const inflated_from_start whole = inflate_start(packed, true, roomy);
    EXPECT_EQ(whole.engine, nullptr);
    EXPECT_EQ(whole.error, "");
    EXPECT_TRUE(whole.bytes == plain);

    // Cut inside the second member, with more to come: the inflater reads on from the cut.
    const std::size_t cut = packed.size() - 1000;
    inflated_from_start part = inflate_start(std::string_view(packed).substr(0, cut), false, roomy);
    ASSERT_NE(part.engine, nullptr);
    EXPECT_EQ(part.error, "");
    std::string rest(plain.size(), '\0');
    const inflate_step step = part.engine->inflate(std::string_view(packed).substr(part.consumed), rest, true);
    EXPECT_TRUE(part.bytes + rest.substr(0, step.produced) == plain);
    EXPECT_TRUE(part.engine->at_member_end());

    // The same cut as the end of the input is a stream cut off.
    const inflated_from_start cut_off = inflate_start(std::string_view(packed).substr(0, cut), true, roomy);
    EXPECT_EQ(cut_off.engine, nullptr);
    EXPECT_EQ(cut_off.error, "the stream is cut off");

    // Room for fewer bytes than the members give: the inflater reads on from where it stopped.
    const inflated_from_start short_room = inflate_start(packed, true, 5000);
    ASSERT_NE(short_room.engine, nullptr);
    EXPECT_TRUE(short_room.bytes == plain.substr(0, 5000));
}

}  // namespace
}  // namespace stepavg
