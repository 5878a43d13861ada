// The inflating stream of the run hands over the bytes that one inflater gives of the whole
// input, on one thread and on several: the members whose headers tell their sizes (BGZF blocks,
// zstd frames) are inflated apart and at once, in pieces, and the first damage in file order is
// the same error at the same compressed byte. CI runs these under ThreadSanitizer. The fixtures
// are made with the formats' own commands, where present.
#include "reading/compressed/inflating_stream.hpp"

#include <gtest/gtest.h>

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
};

stream_end inflate_on(compressed_format format, const std::string& packed, unsigned threads) {
    stream_end end;
    inflating_stream stream;
    EXPECT_TRUE(stream.start(format, testing::scratch_file_with(packed), {}, threads));
    char block[65536];
    for (std::size_t count; (count = stream.read_some(block, sizeof block)) > 0;) end.bytes.append(block, count);
    end.outcome = stream.finish();
    return end;
}

struct fixture {
    std::string name;
    compressed_format format;
    std::string packed;
};

std::vector<fixture> fixtures_of(const std::string& plain) {
    std::vector<fixture> made;
    if (command_present("bgzip")) made.push_back({"bgzf", compressed_format::gzip, compressed("bgzip", plain)});
    if (command_present("zstd")) {
        std::string frames;
        for (std::size_t at = 0; at < plain.size(); at += 700000)
            frames += compressed("zstd", plain.substr(at, 700000));
        made.push_back({"zstd_frames", compressed_format::zstd, frames});
    }
    return made;
}

TEST(InflatingStream, HandsOverTheBytesOfTheWholeInputOnAnyThreads) {
    const std::string plain = table_of_megabytes();
    for (const fixture& f : fixtures_of(plain)) {
        SCOPED_TRACE(f.name);
        if (f.packed.empty() || make_inflater(f.format) == nullptr) continue;
        for (const unsigned threads : {1U, 2U, 5U}) {
            SCOPED_TRACE(threads);
            const stream_end end = inflate_on(f.format, f.packed, threads);
            EXPECT_FALSE(end.outcome.failed()) << end.outcome.error;
            EXPECT_TRUE(end.bytes == plain);
        }
    }
}

TEST(InflatingStream, FirstDamageInFileOrderIsTheSameErrorOnAnyThreads) {
    const std::string plain = table_of_megabytes();
    for (fixture f : fixtures_of(plain)) {
        SCOPED_TRACE(f.name);
        if (f.packed.empty() || make_inflater(f.format) == nullptr) continue;
        // Two damaged places: the first one in file order is the error.
        for (const std::size_t at : {f.packed.size() / 3, f.packed.size() * 2 / 3})
            f.packed[at] = static_cast<char>(f.packed[at] ^ 0x10);
        const stream_end one = inflate_on(f.format, f.packed, 1);
        ASSERT_TRUE(one.outcome.failed());
        EXPECT_LT(one.outcome.offset, f.packed.size() * 2 / 3);
        // As the format's inflater reading the whole input at once finds it.
        const std::unique_ptr<inflater> whole = make_inflater(f.format);
        std::string room(plain.size() + 1, '\0');
        std::size_t taken = 0;
        std::string_view reason;
        for (std::size_t produced = 0; reason.empty();) {
            const inflate_step step =
                whole->inflate(std::string_view(f.packed).substr(taken), std::span<char>(room).subspan(produced), true);
            taken += step.consumed;
            produced += step.produced;
            reason = step.error;
            if (step.consumed == 0 && step.produced == 0) break;
        }
        EXPECT_EQ(one.outcome.error, std::string(format_name(f.format)).append(": ").append(reason));
        EXPECT_EQ(one.outcome.offset, taken);
        for (const unsigned threads : {2U, 5U}) {
            SCOPED_TRACE(threads);
            const stream_end many = inflate_on(f.format, f.packed, threads);
            EXPECT_EQ(many.outcome.error, one.outcome.error);
            EXPECT_EQ(many.outcome.offset, one.outcome.offset);
            EXPECT_TRUE(many.bytes == one.bytes);
        }
    }
}

}  // namespace
}  // namespace stepavg
