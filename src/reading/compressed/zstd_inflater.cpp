#include "reading/compressed/inflater.hpp"
#include "reading/compressed/whole_members.hpp"

#if STEPAVG_HAVE_ZSTD

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace stepavg {

namespace {

constexpr int largest_window_log = largest_zstd_window_log;

// A frame of one of the formats of zstd before 1.0 (magic numbers 0xFD2FB521 to 0xFD2FB527),
// which the library may still decode: their decoders write bytes into the output before they
// find damage that depend on the room they are given, so that what a damaged stream gives would
// depend on how it is read. A file of the current format holds none; behind a frame one is
// data that is not another member.
bool begins_an_old_format_frame(std::span<const char> input) {
    return input.size() >= 4 && static_cast<unsigned char>(input[0]) >= 0x21 &&
           static_cast<unsigned char>(input[0]) <= 0x27 && static_cast<unsigned char>(input[1]) == 0xB5 &&
           static_cast<unsigned char>(input[2]) == 0x2F && static_cast<unsigned char>(input[3]) == 0xFD;
}

// The frames of a zstd file one after another (skippable frames skipped), as zstd -d reads them.
class zstd_inflater final : public inflater {
public:
    zstd_inflater() : context_(ZSTD_createDCtx()) {
        if (context_ != nullptr &&
            ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, largest_window_log))) {
            ZSTD_freeDCtx(context_);
            context_ = nullptr;
        }
    }
    ~zstd_inflater() override { ZSTD_freeDCtx(context_); }
    zstd_inflater(const zstd_inflater&) = delete;
    zstd_inflater& operator=(const zstd_inflater&) = delete;

    inflate_step inflate(std::span<const char> input, std::span<char> output, bool last) override {
        static_cast<void>(last);
        if (context_ == nullptr) return {0, 0, inflate_errors::no_memory};
        if (frame_ended_ && begins_an_old_format_frame(input)) return {0, 0, inflate_errors::not_a_member};
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        // At most a block's room a step: the library takes a block larger than a block may be
        // where its room allows, and refuses it otherwise; so it is refused however much room
        // the reader gives.
        ZSTD_outBuffer out{output.data(), std::min<std::size_t>(output.size(), ZSTD_BLOCKSIZE_MAX), 0};
        const std::size_t status = ZSTD_decompressStream(context_, &out, &in);
        inflate_step step{in.pos, out.pos, {}};
        // A step ends where a frame ends: the next step begins the next frame.
        frame_taken_ = frame_ended_ ? in.pos : frame_taken_ + in.pos;
        if (ZSTD_isError(status)) {
            const ZSTD_ErrorCode code = ZSTD_getErrorCode(status);
            if (code == ZSTD_error_frameParameter_windowTooLarge) {
                step.error = "the frame asks for a window larger than 128 MiB";
            } else if (code == ZSTD_error_memory_allocation) {
                step.error = inflate_errors::no_memory;
            } else if (code == ZSTD_error_prefix_unknown && frame_ended_) {
                step.error = inflate_errors::not_a_member;
            } else {
                // zstd's own words: "Data corruption detected", "Restored data doesn't match checksum", ...
                error_ = ZSTD_getErrorName(status);
                step.error = error_;
            }
            return step;
        }
        // 0: a frame is complete and all of it is out.
        if (in.pos > 0 || out.pos > 0) frame_ended_ = status == 0;
        if (frame_ended_) frame_taken_ = 0;
        return step;
    }

    bool at_member_end() const override { return frame_ended_; }
    std::uint64_t taken_of_member() const override { return frame_taken_; }
    void start_behind_a_member() override { frame_ended_ = true; }

private:
    ZSTD_DCtx* context_;
    bool frame_ended_ = false;
    std::uint64_t frame_taken_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<inflater> make_zstd_inflater() { return std::make_unique<zstd_inflater>(); }

std::optional<std::size_t> inflate_zstd_frames_at_once(std::span<const char> compressed, std::span<char> into) {
    ZSTD_DCtx* const context = ZSTD_createDCtx();
    if (context == nullptr) return std::nullopt;
    std::optional<std::size_t> produced;
    if (!ZSTD_isError(ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, largest_window_log))) {
        const std::size_t status =
            ZSTD_decompressDCtx(context, into.data(), into.size(), compressed.data(), compressed.size());
        if (!ZSTD_isError(status)) produced = status;
    }
    ZSTD_freeDCtx(context);
    return produced;
}

}  // namespace stepavg

#else

namespace stepavg {

std::unique_ptr<inflater> make_zstd_inflater() { return nullptr; }

std::optional<std::size_t> inflate_zstd_frames_at_once(std::span<const char>, std::span<char>) { return std::nullopt; }

}  // namespace stepavg

#endif
