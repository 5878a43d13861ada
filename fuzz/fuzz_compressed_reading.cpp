// The inflaters on any bytes: a stream is inflated or refused, never a crash, and the same
// whatever pieces its bytes come in and whatever room each step has for its output: whether it
// is refused (a cut-off stream is refused too), and the bytes inflated. The same holds for the
// inflating stream of the run, on one thread and on several, which inflates the members whose
// headers tell their sizes apart from each other, and gzip members from guessed starts (cut
// small here, so that small inputs are cut too): it refuses what the inflater refuses, and
// gives its bytes where it does not, whether they are copied out or lent where they stand.
//
// Input layout:
//   byte 0: the format (gzip, zstd, xz, bzip2, modulo 4)
//   byte 1: the size of the pieces of the second inflating (1 to 64 bytes), and of its output
//           room (its upper bits: 1 to 8 bytes)
//   the rest is the compressed stream.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "reading/compressed/inflater.hpp"
#include "reading/compressed/inflating_stream.hpp"
#include "support/scratch_files.hpp"

namespace {

// Inflated bytes beyond this end the inflating: a small stream may inflate to terabytes.
constexpr std::size_t most_inflated = std::size_t{1} << 22;

struct inflated {
    std::string bytes;
    bool refused = false;
    std::size_t refused_at = 0;
    bool too_large = false;
};

inflated inflate_all(stepavg::compressed_format format, std::span<const char> stream, std::size_t piece,
                     std::size_t room) {
    inflated out;
    const std::unique_ptr<stepavg::inflater> inflater = stepavg::make_inflater(format);
    if (!inflater) {
        out.refused = true;
        return out;
    }
    std::string output(room, '\0');
    std::size_t taken = 0;
    std::size_t offered = std::min(piece, stream.size());
    for (;;) {
        const bool last = offered == stream.size();
        const stepavg::inflate_step step =
            inflater->inflate(stream.subspan(taken, offered - taken), std::span<char>(output.data(), room), last);
        taken += step.consumed;
        out.bytes.append(output.data(), step.produced);
        if (!step.error.empty()) {
            out.refused = true;
            out.refused_at = taken;
            return out;
        }
        if (out.bytes.size() > most_inflated) {
            out.too_large = true;
            return out;
        }
        if (step.consumed == 0 && step.produced == 0) {
            if (last) break;
            offered = std::min(offered + piece, stream.size());
        } else if (taken == offered && !last) {
            offered = std::min(offered + piece, stream.size());
        }
    }
    // A stream that ends anywhere but behind a complete member was cut off.
    if (!inflater->at_member_end()) {
        out.refused = true;
        out.refused_at = taken;
    }
    return out;
}

// The bytes of the inflating stream of the run, on `threads` threads, from a file holding
// `stream`: copied out, or, when `borrowing`, lent where they can be, two loans held at a time
// and the room before each written over, as the chunks of the run take them.
inflated inflate_as_the_run_does(stepavg::compressed_format format, std::span<const char> stream, unsigned threads,
                                 bool borrowing, stepavg::member_guessing guessing = {}) {
    inflated out;
    stepavg::inflating_stream inflating(guessing);
    const std::string_view bytes(stream.data(), stream.size());
    if (!inflating.start(format, stepavg::testing::scratch_file_with(bytes), {}, threads)) std::abort();
    {
        stepavg::lent_bytes held[2];
        char block[4096];
        for (std::size_t turn = 0;; ++turn) {
            stepavg::lent_bytes lent = borrowing && turn % 2 == 0 ? inflating.lend_some() : stepavg::lent_bytes{};
            if (lent.lent()) {
                if (lent.bytes.empty()) std::abort();
                std::memset(lent.bytes.data() - lent.room_before, 'x', lent.room_before);
                out.bytes.append(lent.bytes.data(), lent.bytes.size());
                held[turn / 2 % 2] = std::move(lent);
            } else {
                const std::size_t count = inflating.read_some(block, sizeof block);
                if (count == 0) break;
                out.bytes.append(block, count);
            }
            if (out.bytes.size() > most_inflated) {
                out.too_large = true;
                break;
            }
        }
    }
    if (out.too_large) return out;
    const stepavg::inflating_outcome& outcome = inflating.finish();
    out.refused = outcome.failed();
    out.refused_at = static_cast<std::size_t>(outcome.offset);
    return out;
}

// Whether `a` and `b` agree: both refused or both not, the same bytes where not refused, and
// before a refusal, one's bytes a start of the other's: how far a decoder gets before it finds
// the damage may depend on the pieces it was given.
bool agree(const inflated& a, const inflated& b) {
    if (a.refused != b.refused) return false;
    if (!a.refused) return a.bytes == b.bytes;
    const std::string& shorter = a.bytes.size() <= b.bytes.size() ? a.bytes : b.bytes;
    const std::string& longer = a.bytes.size() <= b.bytes.size() ? b.bytes : a.bytes;
    return longer.compare(0, shorter.size(), shorter) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    constexpr stepavg::compressed_format formats[] = {stepavg::compressed_format::gzip,
                                                      stepavg::compressed_format::zstd, stepavg::compressed_format::xz,
                                                      stepavg::compressed_format::bzip2};
    const stepavg::compressed_format format = formats[data[0] % 4];
    const std::span<const char> stream(reinterpret_cast<const char*>(data + 2), size - 2);
    const inflated whole = inflate_all(format, stream, stream.size() + 1, std::size_t{1} << 16);
    const inflated pieces = inflate_all(format, stream, 1 + data[1] % 64u, 1 + (data[1] >> 6) * 2u);
    if (whole.too_large || pieces.too_large) return 0;
    if (!agree(whole, pieces)) std::abort();
    // The run empties its result when the inflating is refused: of a refused stream only the
    // refusal must agree (the decoders of the old zstd formats give bytes before they find the
    // damage that depend on the room that they write into).
    for (const auto& [threads, borrowing] : {std::pair{1U, false}, std::pair{3U, false}, std::pair{3U, true}}) {
        const inflated run = inflate_as_the_run_does(format, stream, threads, borrowing);
        if (run.too_large) return 0;
        if (run.refused != whole.refused || (!whole.refused && run.bytes != whole.bytes)) std::abort();
    }
    // gzip members cut at guesses every few dozen bytes, and pieces inflated to a few hundred:
    // wrong guesses, pieces that end inside a member and the stream read on from them.
    if (format == stepavg::compressed_format::gzip) {
        for (const bool borrowing : {false, true}) {
            const inflated run = inflate_as_the_run_does(format, stream, 3, borrowing, {32, 256, 512});
            if (run.too_large) return 0;
            if (run.refused != whole.refused || (!whole.refused && run.bytes != whole.bytes)) std::abort();
        }
    }
    return 0;
}
