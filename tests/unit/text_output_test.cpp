// The output to a file that another thread makes ready (an out-file emptied while the table is
// read): nothing reaches the file before it is ready, the text held meanwhile comes out whole
// and in order, and a file that cannot be made ready gets nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scratch_files.hpp"
#include "writing/text_output.hpp"

namespace stepavg {
namespace {

using testing::contents_of;

struct held_case {
    std::size_t capacity;
    std::size_t most_held;
};

TEST(TextOutput, HoldsTheTextUntilTheFileIsReadyAndThenWritesItInOrder) {
    for (const held_case c : {held_case{4, 128}, held_case{4, 4}, held_case{16, 1000}}) {
        SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << ", held at most " << c.most_held);
        file_descriptor file = testing::empty_scratch_file();
        ASSERT_TRUE(file.is_open());
        bool ready = false;
        int asked_to_wait = 0;
        std::string expected;
        {
            text_output out(file.get(), c.capacity);
            out.write_once_ready(
                [&](bool wait) -> std::optional<int> {
                    if (wait) ++asked_to_wait;
                    if (!wait && !ready) return std::nullopt;
                    return 0;
                },
                c.most_held);
            for (int k = 0; k < 10; ++k) {
                const std::string line = "row " + std::to_string(k) + "\n";
                out.write_text(line);
                expected.append("row ").append(std::to_string(k)).append("\r\n");
            }
            // Beyond what it may hold, it waits for the file (asks with wait) and writes.
            if (expected.size() <= c.most_held) {
                EXPECT_EQ(contents_of(file.get()), "");
                EXPECT_EQ(asked_to_wait, 0);
            }
            ready = true;
            out.write_text("end\n");
            expected.append("end\r\n");
            EXPECT_TRUE(out.flush());
        }
        EXPECT_EQ(contents_of(file.get()), expected);
    }
}

TEST(TextOutput, WritesNothingToAFileThatCannotBeMadeReady) {
    file_descriptor file = testing::empty_scratch_file();
    ASSERT_TRUE(file.is_open());
    text_output out(file.get(), 4);
    out.write_once_ready([](bool wait) -> std::optional<int> { return wait ? std::optional<int>(5) : std::nullopt; },
                         8);
    out.write_text("a row longer than the buffer\n");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error_number(), 5);
    out.write_text("more\n");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(contents_of(file.get()), "");
}

}  // namespace
}  // namespace stepavg
