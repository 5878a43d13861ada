// Every inflater through its interface alone, as the inflating thread drives it: members one
// after another, an empty member, a stream cut off anywhere, damage anywhere, data behind the
// last member; the input and the output given whole or one byte at a time. The gzip inflaters
// (ISA-L and zlib) are held to the same words for the same fault. The fixtures are made with
// the formats' own commands, where present.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "reading/compressed/inflater.hpp"
#include "support/compressed_fixtures.hpp"

namespace stepavg {
namespace {

using testing::command_present;
using testing::compressed;

// What an inflater made of a whole compressed input.
struct inflated {
    std::string bytes;
    std::string error;
    // The input ended exactly behind a complete member.
    bool at_member_end = false;
    // The inflater, at the end, stood behind a complete member, whatever bytes it left.
    bool behind_a_member = false;
    // With an error: where the member begins in which it was found.
    std::size_t member_start = 0;

    bool refused() const { return !error.empty() || !at_member_end; }
};

// How the compressed bytes are handed in and the inflated ones taken out.
struct feeding {
    const char* name;
    std::size_t input_piece;
    std::size_t output_size;
};
constexpr std::size_t large = std::size_t{1} << 20;
constexpr std::array<feeding, 4> feedings{{
    {"whole", large, large},
    {"input_byte_by_byte", 1, large},
    {"output_byte_by_byte", large, 1},
    {"both_byte_by_byte", 1, 1},
}};

// Drives `engine` over `packed` as the inflating thread does: the bytes not consumed stay in
// front, a step that does nothing gets `input_piece` bytes more, and the end of the input is
// told by `last`.
inflated inflate_all(inflater& engine, std::string_view packed, const feeding& how) {
    inflated result;
    std::vector<char> output(how.output_size);
    std::size_t at = 0;
    std::size_t pending = std::min(how.input_piece, packed.size());
    for (std::size_t steps = 0; steps < 100'000'000; ++steps) {
        const bool last = at + pending == packed.size();
        const inflate_step step = engine.inflate(std::span<const char>(packed.data() + at, pending), output, last);
        result.bytes.append(output.data(), step.produced);
        at += step.consumed;
        pending -= step.consumed;
        if (!step.error.empty()) {
            result.error = step.error;
            result.member_start = at - static_cast<std::size_t>(engine.taken_of_member());
            return result;
        }
        if (step.consumed == 0 && step.produced == 0) {
            if (last) {
                result.behind_a_member = engine.at_member_end();
                result.at_member_end = pending == 0 && result.behind_a_member;
                return result;
            }
            pending = std::min(pending + how.input_piece, packed.size() - at);
        } else if (pending == 0) {
            pending = std::min(how.input_piece, packed.size() - at);
        }
    }
    result.error = "the inflater goes round without end";
    return result;
}

// Rows of a table, some of them alike, so that the compressors find matches.
std::string table_text(int rows) {
    std::string text = "Station data\n";
    for (int i = 0; i < rows; ++i)
        text.append("2001 1 ")
            .append(std::to_string(i / 24 + 1))
            .append(" ")
            .append(std::to_string(i % 24 + 1))
            .append(" ")
            .append(std::to_string(i % 37))
            .append(".5 -9999\n");
    return text;
}

struct engine_case {
    std::string name;
    friend void PrintTo(const engine_case& c, std::ostream* os) { *os << c.name; }
    // The command that makes its fixtures.
    std::string command;
    std::unique_ptr<inflater> (*make)();
};

class Inflater : public ::testing::TestWithParam<engine_case> {
protected:
    void SetUp() override {
        if (GetParam().make() == nullptr) GTEST_SKIP() << "this build has no " << GetParam().name;
        if (!command_present(GetParam().command)) GTEST_SKIP() << GetParam().command << " is not installed";
    }
    std::string pack(const std::string& plain, const std::string& flags = "") const {
        return compressed(GetParam().command, plain, flags);
    }
    inflated inflate(std::string_view packed, const feeding& how) const {
        return inflate_all(*GetParam().make(), packed, how);
    }
};

TEST_P(Inflater, GivesTheMembersOneAfterAnotherWithAnEmptyOneAmongThem) {
    const std::string text = table_text(300);
    const std::string packed =
        pack(text.substr(0, 1000)) + pack(text.substr(1000, 7)) + pack("") + pack(text.substr(1007), "-9");
    for (const feeding& how : feedings) {
        SCOPED_TRACE(how.name);
        const inflated result = inflate(packed, how);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(result.at_member_end);
        EXPECT_TRUE(result.bytes == text) << result.bytes.size() << " bytes of " << text.size();
    }
}

TEST_P(Inflater, EmptyMemberAloneGivesNothing) {
    for (const feeding& how : feedings) {
        SCOPED_TRACE(how.name);
        const inflated result = inflate(pack(""), how);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(result.at_member_end);
        EXPECT_EQ(result.bytes, "");
    }
}

// A ratio of a thousand to one or more comes out whole through an output of a few bytes or of
// a megabyte: the inflater keeps nothing of its own beyond its window.
TEST_P(Inflater, HighRatioComesOutWholeThroughAnyOutput) {
    const std::string text(std::size_t{2} << 20, '0');
    const std::string packed = pack(text, "-9");
    for (const feeding& how : {feedings[0], feeding{"output_in_sevens", large, 7}}) {
        SCOPED_TRACE(how.name);
        const inflated result = inflate(packed, how);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(result.at_member_end);
        EXPECT_TRUE(result.bytes == text) << result.bytes.size() << " bytes of " << text.size();
    }
}

// Cut anywhere but at the end of a member, the stream is refused; cut at the end of the
// first, it is that member.
TEST_P(Inflater, StreamCutOffAnywhereInsideAMemberIsRefused) {
    const std::string first = table_text(3);
    const std::string first_packed = pack(first);
    const std::string packed = first_packed + pack(table_text(2));
    for (const feeding& how : {feedings[0], feedings[1]}) {
        SCOPED_TRACE(how.name);
        for (std::size_t cut = 0; cut < packed.size(); ++cut) {
            SCOPED_TRACE(cut);
            const inflated result = inflate(std::string_view(packed).substr(0, cut), how);
            if (cut == first_packed.size()) {
                EXPECT_FALSE(result.refused()) << result.error;
                EXPECT_EQ(result.bytes, first);
            } else {
                EXPECT_TRUE(result.refused());
            }
        }
    }
}

// A byte changed anywhere is refused, or (in a field that the format does not check, as the
// time in a gzip header) gives the same text: never other bytes without an error.
TEST_P(Inflater, ChangedByteIsRefusedOrChangesNothing) {
    const std::string text = table_text(4);
    const std::string packed = pack(text);
    for (const feeding& how : {feedings[0], feedings[1]}) {
        SCOPED_TRACE(how.name);
        for (std::size_t at = 0; at < packed.size(); ++at) {
            SCOPED_TRACE(at);
            std::string damaged = packed;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x04);
            const inflated result = inflate(damaged, how);
            if (!result.refused()) {
                EXPECT_EQ(result.bytes, text);
            }
        }
    }
}

// The first bytes of a member's magic number at the end of the input are a member cut off,
// told by the inflater itself (an error, or not standing behind a member) and not only by the
// bytes it leaves: a reader that drives it without counting what is left refuses it too.
TEST_P(Inflater, PartOfAMagicNumberBehindAMemberIsRefusedByTheInflater) {
    const std::string member = pack(table_text(2));
    for (const feeding& how : {feedings[0], feedings[1]}) {
        SCOPED_TRACE(how.name);
        for (std::size_t part = 1; part < 4; ++part) {
            SCOPED_TRACE(part);
            const inflated result = inflate(member + member.substr(0, part), how);
            EXPECT_TRUE(!result.error.empty() || !result.behind_a_member);
        }
    }
}

TEST_P(Inflater, DataBehindTheLastMemberIsAnErrorAfterItsBytes) {
    const std::string text = table_text(4);
    for (const feeding& how : {feedings[0], feedings[1]}) {
        SCOPED_TRACE(how.name);
        const inflated result = inflate(pack(text) + "2001 1 3 1 5 5\n", how);
        EXPECT_NE(result.error, "");
        EXPECT_EQ(result.bytes, text);
    }
}

// A fault is told at the start of the member in which it was found, which every library can
// tell alike, however far into the member it read before it found the fault: the member that
// holds the changed byte, or, where the change ended a member early, the data behind it that is
// no member, where that data begins.
TEST_P(Inflater, FaultIsToldAtTheStartOfItsMember) {
    std::vector<std::size_t> starts;
    std::string packed;
    for (const int rows : {3, 5, 2}) {
        starts.push_back(packed.size());
        packed += pack(table_text(rows));
    }
    for (const feeding& how : {feedings[0], feedings[1]}) {
        SCOPED_TRACE(how.name);
        for (std::size_t at = 0; at < packed.size(); ++at) {
            SCOPED_TRACE(at);
            std::string damaged = packed;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x04);
            const inflated result = inflate(damaged, how);
            if (result.error.empty()) continue;
            const std::size_t start_of_its_member = *std::prev(std::upper_bound(starts.begin(), starts.end(), at));
            if (result.error == inflate_errors::not_a_member) EXPECT_GE(result.member_start, start_of_its_member);
            else EXPECT_EQ(result.member_start, start_of_its_member) << result.error;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Inflater,
                         ::testing::Values(engine_case{"gzip_isal", "gzip", make_isal_gzip_inflater},
                                           engine_case{"gzip_zlib", "gzip", make_zlib_gzip_inflater},
                                           engine_case{"zstd", "zstd", make_zstd_inflater},
                                           engine_case{"xz", "xz", make_xz_inflater},
                                           engine_case{"bzip2", "bzip2", make_bzip2_inflater}),
                         [](const auto& named) { return named.param.name; });

// gzip's CRC-32 (reflected, polynomial 0xedb88320), bit by bit: the fixtures' header checksums.
std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

constexpr std::size_t gzip_base_header = 10;
constexpr char flag_text = 0x01, flag_header_crc = 0x02, flag_extra = 0x04, flag_name = 0x08, flag_comment = 0x10;

// `member` with its header replaced by one that has every optional field: FEXTRA, FNAME,
// FCOMMENT and FHCRC (its checksum changed by `header_crc_change`).
std::string with_every_header_field(const std::string& member, unsigned header_crc_change = 0) {
    std::string header = member.substr(0, gzip_base_header);
    header[3] = flag_text | flag_header_crc | flag_extra | flag_name | flag_comment;
    const std::string extra = "AB\x04\x00xyzw";
    header += std::string("\x0a\x00", 2) + extra;
    header += std::string("table.txt") + '\0' + "hourly, 2001" + '\0';
    const std::uint32_t crc = (crc32_of(header) & 0xffff) ^ header_crc_change;
    header += static_cast<char>(crc & 0xff);
    header += static_cast<char>(crc >> 8);
    return header + member.substr(gzip_base_header);
}

class GzipInflater : public Inflater {};

TEST_P(GzipInflater, SkipsEveryOptionalHeaderFieldAndChecksTheHeaderChecksum) {
    const std::string text = table_text(50);
    const std::string member = pack(text, "-n");
    for (const feeding& how : feedings) {
        SCOPED_TRACE(how.name);
        const inflated read = inflate(with_every_header_field(member) + with_every_header_field(member), how);
        EXPECT_EQ(read.error, "");
        EXPECT_TRUE(read.at_member_end);
        EXPECT_EQ(read.bytes, text + text);

        const inflated refused = inflate(with_every_header_field(member, 0x0100), how);
        EXPECT_EQ(refused.error, "header crc mismatch");
        EXPECT_EQ(refused.bytes, "");
    }
}

struct gzip_fault_case {
    std::string name;
    friend void PrintTo(const gzip_fault_case& c, std::ostream* os) { *os << c.name; }
    std::string (*damage)(std::string packed);
    // As zlib words it, whichever the library.
    std::string error;
};

// `packed` with the bits `bits` of byte `at` (from the end where negative) flipped.
std::string flipped(const std::string& packed, std::ptrdiff_t at, char bits) {
    std::string changed = packed;
    const std::size_t index = at >= 0 ? static_cast<std::size_t>(at) : packed.size() - static_cast<std::size_t>(-at);
    changed[index] = static_cast<char>(changed[index] ^ bits);
    return changed;
}

// The faults that both libraries find for the same reason read the same.
TEST_P(GzipInflater, FaultReadsAsZlibWordsItWhicheverTheLibrary) {
    const std::string text = table_text(50);
    const std::string member = pack(text);
    const std::vector<gzip_fault_case> cases = {
        {"crc_wrong", [](std::string p) { return flipped(p, -8, 0x01); }, "incorrect data check"},
        {"isize_wrong", [](std::string p) { return flipped(p, -4, 0x01); }, "incorrect length check"},
        {"reserved_flag_set", [](std::string p) { return flipped(p, 3, 0x20); }, "unknown header flags set"},
        {"method_not_deflate", [](std::string p) { return flipped(p, 2, 0x01); }, "unknown compression method"},
        {"second_member_method_not_deflate", [](std::string p) { return p + flipped(p, 2, 0x01); },
         "unknown compression method"},
        {"not_gzip_at_all", [](std::string p) { return "2001 1 1 1 5\n" + p; }, "incorrect header check"},
        {"garbage_behind_a_member", [](std::string p) { return p + "2001 1 3 1 5 5\n"; },
         std::string(inflate_errors::not_a_member)},
    };
    for (const gzip_fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const feeding& how : {feedings[0], feedings[1]}) {
            SCOPED_TRACE(how.name);
            EXPECT_EQ(inflate(c.damage(member), how).error, c.error);
        }
    }
}

// xz streams may be followed by stream padding, zero bytes in groups of four, as xz -d reads them.
TEST(XzInflater, TakesStreamPaddingInGroupsOfFour) {
    if (make_xz_inflater() == nullptr) GTEST_SKIP() << "this build has no xz";
    if (!command_present("xz")) GTEST_SKIP() << "xz is not installed";
    const std::string text = table_text(3);
    const std::string stream = compressed("xz", text);
    const std::string four(4, '\0');
    for (const feeding& how : {feedings[0], feedings[1]}) {
        SCOPED_TRACE(how.name);
        const inflated between = inflate_all(*make_xz_inflater(), stream + four + four + stream, how);
        EXPECT_EQ(between.error, "");
        EXPECT_TRUE(between.at_member_end);
        EXPECT_EQ(between.bytes, text + text);
        EXPECT_FALSE(inflate_all(*make_xz_inflater(), stream + four, how).refused());
        EXPECT_TRUE(inflate_all(*make_xz_inflater(), stream + four.substr(1), how).refused());
        EXPECT_TRUE(inflate_all(*make_xz_inflater(), stream + four.substr(1) + stream, how).refused());
    }
}

// Every change of a byte reads the same through ISA-L and through zlib, the reason and the
// member where it was found: a build with either library prints the same words. They tell the
// faults of the deflate data apart by different rules, and say so alike. One leniency stays:
// ISA-L takes some Huffman tables that zlib refuses (a code without an end of block), and then
// finds the member's check wrong where zlib finds its deflate data damaged, in the same member.
TEST(GzipInflaters, DamageReadsTheSameThroughIsalAndZlib) {
    if (make_isal_gzip_inflater() == nullptr || make_zlib_gzip_inflater() == nullptr)
        GTEST_SKIP() << "this build lacks one of the gzip libraries";
    if (!command_present("gzip")) GTEST_SKIP() << "gzip is not installed";
    const std::string text = table_text(300);
    const std::string packed = compressed("gzip", text.substr(0, 3000)) + compressed("gzip", text.substr(3000), "-9");
    for (const char bits : {'\x04', '\x81'}) {
        for (std::size_t at = 0; at < packed.size(); ++at) {
            SCOPED_TRACE(at);
            std::string damaged = packed;
            damaged[at] = static_cast<char>(damaged[at] ^ bits);
            const inflated isal = inflate_all(*make_isal_gzip_inflater(), damaged, feedings[0]);
            const inflated zlib = inflate_all(*make_zlib_gzip_inflater(), damaged, feedings[0]);
            const bool lenient =
                isal.error == "incorrect data check" && zlib.error == inflate_errors::damaged_deflate_data;
            if (!lenient) {
                EXPECT_EQ(isal.error, zlib.error);
            }
            EXPECT_EQ(isal.member_start, zlib.member_start);
        }
    }
}

const auto gzip_engines = ::testing::Values(engine_case{"isal", "gzip", make_isal_gzip_inflater},
                                            engine_case{"zlib", "gzip", make_zlib_gzip_inflater});
INSTANTIATE_TEST_SUITE_P(Gzip, GzipInflater, gzip_engines, [](const auto& named) { return named.param.name; });

}  // namespace
}  // namespace stepavg
