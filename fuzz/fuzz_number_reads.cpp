// The number and integer reads against the plain reference in reference_rules.hpp:
// - scan_number and scan_integer on the text, token after token;
// - the same text through text_input (a seekable scratch file or a pipe, read in tiny
//   blocks so that tokens straddle them), in a sequence of number, integer and line reads
//   and rewinds that the first bytes choose.
// Input: byte 0 = block size and source, byte 1 = seed of the read sequence, the rest = text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "reading/number_scan.hpp"
#include "reading/text_input.hpp"
#include "reference_rules.hpp"
#include "support/scratch_files.hpp"

namespace {

using stepavg_fuzz::reference_integer;
using stepavg_fuzz::reference_number;

// The position is an offset into the text passed here: the raw input for the scan checks, but the
// text-mode view for the stream checks, so it need not match an offset in the fuzzer's input.
[[noreturn]] void fail(const char* what, std::string_view text, std::size_t position) {
    std::fprintf(stderr, "fuzz_number_reads: %s at offset %zu of a text of %zu bytes\n", what, position, text.size());
    std::abort();
}

// Comparing bits tells -0 from 0 and lets a NaN equal itself, which == on doubles would not.
std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Holds both scanners against the reference at the same starting points. The reference's number
// scan alone decides where the next round starts, so integers are also tried on text such as
// fractions and exponents.
void check_scans(std::string_view text) {
    for (std::size_t position = 0;; ++position) {
        const std::string_view rest = text.substr(position);
        const stepavg::number_scan_result got = stepavg::scan_number(rest);
        const reference_number want = stepavg_fuzz::reference_scan_number(rest);
        if (got.stored != want.stored) fail("scan_number: stored differs", text, position);
        if (got.text_ended != want.ended) fail("scan_number: text_ended differs", text, position);
        if (got.consumed != want.consumed) fail("scan_number: consumed differs", text, position);
        if (want.stored && bits_of(got.value) != bits_of(want.value))
            fail("scan_number: value differs", text, position);

        const stepavg::integer_scan_result got_integer = stepavg::scan_integer(rest);
        const reference_integer want_integer = stepavg_fuzz::reference_scan_integer(rest);
        if (got_integer.stored != want_integer.stored) fail("scan_integer: stored differs", text, position);
        if (got_integer.text_ended != want_integer.ended) fail("scan_integer: text_ended differs", text, position);
        if (got_integer.consumed != want_integer.consumed) fail("scan_integer: consumed differs", text, position);
        if (want_integer.stored && got_integer.value != want_integer.value)
            fail("scan_integer: value differs", text, position);

        // The end is tested after the checks, so that the empty rest, and with it an empty text,
        // is scanned once too.
        if (position == text.size()) break;
        // On to the next token: behind this one, or one character on when nothing was taken.
        const std::size_t taken = want.consumed > 0 ? want.consumed : 1;
        // The loop's own ++position adds the last step: 4 characters consumed at position 10 give
        // 10 + 3, then 14.
        position += taken - 1;
    }
}

// The bytes go into the pipe before anything reads from it, so the caller must keep a piped text
// within largest_pipe_text, or the write could wait forever.
stepavg::file_descriptor descriptor_with(std::string_view bytes, bool as_pipe) {
    if (!as_pipe) return stepavg::testing::scratch_file_with(bytes);
    stepavg::testing::pipe_ends ends = stepavg::testing::new_pipe();
    if (!ends.read_end.is_open() || !stepavg::testing::write_all(ends.write_end.get(), bytes)) std::abort();
    return std::move(ends.read_end);
}

// A xorshift generator, repeatable from its seed so that a failing input replays the same reads.
// The state must not be 0, since shifts and xors would keep it 0 forever.
struct sequence_random {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

enum class read_kind { number, integer, line, discard, rewind };

// Stored wins over ended: a number that runs up to the end of the text still counts as stored.
stepavg::read_status status_of(bool stored, bool ended) {
    if (stored) return stepavg::read_status::stored;
    return ended ? stepavg::read_status::ended : stepavg::read_status::failed;
}

// A pipe holds what is written before the read starts only up to its capacity.
constexpr std::size_t largest_pipe_text = 60000;

// Runs a random sequence of reads on the input and follows it in a model: position is the offset
// in the view that the reference has reached, and met_end is what end_of_input must answer. Both
// must be updated after each read, or all later comparisons are off.
void check_stream_reads(std::string_view bytes, std::size_t block_size, bool as_pipe, std::uint32_t seed) {
    const stepavg::file_descriptor file = descriptor_with(bytes, as_pipe);
    stepavg::text_input input(file.get(), !as_pipe, block_size);
    const std::string view = stepavg_fuzz::text_mode_view(bytes);
    std::size_t position = 0;
    bool met_end = false;
    // A pipe is kept whole only up to its first rewind, which is all the program needs.
    int rewinds_left = as_pipe ? 1 : 3;
    bool must_skip_line = false;
    // Setting the lowest bit keeps the generator's state from being 0.
    sequence_random random{seed | 1u};
    // Reads may take nothing, and rewinds start the text again, so the count of reads is bounded
    // as well; an empty text gets at most 64.
    const std::size_t read_limit = 3 * view.size() + 64;
    int reads_after_end = 0;
    // Values set before each read, to show that a read which stores nothing leaves its argument
    // alone.
    constexpr double untouched = -12345.678;
    constexpr std::int32_t untouched_integer = -424242;
    std::string line;

    for (std::size_t read = 0; read < read_limit; ++read) {
        const std::uint32_t choice = random.next() % 100;
        // Out of 100 choices, 40 are number reads, 25 integer, 16 line, 17 discard and 2 rewind; a
        // choice of 70, for example, reads a line.
        read_kind kind = choice < 40   ? read_kind::number
                         : choice < 65 ? read_kind::integer
                         : choice < 81 ? read_kind::line
                         : choice < 98 ? read_kind::discard
                                       : read_kind::rewind;
        if (kind == read_kind::rewind && rewinds_left == 0) kind = read_kind::line;
        // A failed read leaves its stopping character unread; only a line read gets past it.
        if (must_skip_line && (kind == read_kind::number || kind == read_kind::integer)) kind = read_kind::discard;
        // Whatever kind is left by now gets past the stopping character; only a number or integer
        // read that fails below sets this again.
        must_skip_line = false;

        const std::string_view rest = std::string_view(view).substr(position);
        switch (kind) {
        case read_kind::number: {
            double value = untouched;
            const stepavg::read_status got = input.read_number(value);
            const reference_number want = stepavg_fuzz::reference_scan_number(rest);
            if (got != status_of(want.stored, want.ended)) fail("read_number: status differs", view, position);
            if (want.stored ? bits_of(value) != bits_of(want.value) : bits_of(value) != bits_of(untouched))
                fail("read_number: value differs", view, position);
            position += want.consumed;
            // Neither stored nor ended means that a character which fits no number stopped the
            // read.
            must_skip_line = !want.stored && !want.ended;
            break;
        }
        case read_kind::integer: {
            std::int32_t value = untouched_integer;
            const stepavg::read_status got = input.read_integer(value);
            const reference_integer want = stepavg_fuzz::reference_scan_integer(rest);
            if (got != status_of(want.stored, want.ended)) fail("read_integer: status differs", view, position);
            if (value != (want.stored ? want.value : untouched_integer))
                fail("read_integer: value differs", view, position);
            position += want.consumed;
            must_skip_line = !want.stored && !want.ended;
            break;
        }
        case read_kind::line:
        case read_kind::discard: {
            // The reference moves position past the line, so the start is kept for the failure
            // messages.
            const std::size_t start = position;
            const stepavg_fuzz::reference_line want = stepavg_fuzz::reference_read_line(view, position);
            if (kind == read_kind::line) {
                const bool delivered = input.read_line(line);
                if (delivered != want.delivered) fail("read_line: delivered differs", view, start);
                if (line != want.text) fail("read_line: text differs", view, start);
            } else if (input.discard_line() != want.delivered) {
                fail("discard_line: delivered differs", view, start);
            }
            // The reference reports whether the line read ran into the end; position alone is not
            // used here, unlike for numbers below.
            met_end = met_end || want.met_end;
            break;
        }
        case read_kind::rewind:
            // A rewind must also clear the end state, so the model forgets it along with the
            // position.
            --rewinds_left;
            if (!input.rewind()) fail("rewind failed", view, position);
            position = 0;
            met_end = false;
            reads_after_end = 0;
            break;
        }
        // A token that reaches the end of the view can only be finished by looking for a further
        // character: reading 12 from a text of just those two digits leaves position at 2, the
        // size, and meets the end.
        if (kind == read_kind::number || kind == read_kind::integer) met_end = met_end || position == view.size();
        if (input.end_of_input() != met_end) {
            std::fprintf(stderr, "after read %zu of kind %d: end_of_input %d, expected %d\n", read,
                         static_cast<int>(kind), input.end_of_input() ? 1 : 0, met_end ? 1 : 0);
            fail("end_of_input differs", view, position);
        }
        if (input.read_error()) fail("read_error set", view, position);
        // The read that met the end counts as the first, so two more are made behind it to check
        // that the end stays reported. While rewinds are left the loop goes on, as one may still
        // be drawn.
        if (met_end && rewinds_left == 0 && ++reads_after_end > 2) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    check_scans(text);

    // A text too long for the pipe falls back to the scratch file instead of being dropped.
    const bool as_pipe = (data[0] & 0x10) != 0 && text.size() <= largest_pipe_text;
    // Without bit 5 the low four bits give 1 to 16 bytes: 0x13 means a pipe read in blocks of 4.
    const std::size_t block_size = (data[0] & 0x20) != 0 ? 4096 : std::size_t{data[0] & 0x0fu} + 1;
    // Byte 0 takes part in the seed too, so changing the block size or source also changes the
    // sequence of reads. The unsigned product wraps at 32 bits.
    const std::uint32_t seed = (std::uint32_t{data[0]} << 8 | data[1]) * 2654435761u;
    check_stream_reads(text, block_size, as_pipe, seed);
    return 0;
}
