#include "reading/compressed/inflater.hpp"

#if STEPAVG_HAVE_LZMA

#include <lzma.h>

#include <algorithm>
#include <cstdint>

namespace stepavg {

namespace {

// The most memory that one xz stream may ask for: xz -9 needs 65 MiB to inflate.
constexpr std::uint64_t memory_limit = std::uint64_t{256} << 20;

// Stream padding comes in groups of four zero bytes.
constexpr std::uint64_t padding_group = 4;

// The streams of an xz file one after another, with the padding between them, as xz -d reads
// them. Each stream has a decoder of its own, rather than liblzma's decoder of concatenated
// streams, so that the start of the stream in progress is known: it is where a fault is told.
class xz_inflater final : public inflater {
public:
    xz_inflater() { started_ = start_stream(); }
    ~xz_inflater() override { lzma_end(&stream_); }
    xz_inflater(const xz_inflater&) = delete;
    xz_inflater& operator=(const xz_inflater&) = delete;

    inflate_step inflate(std::span<const char> input, std::span<char> output, bool last) override {
        if (!started_) return {0, 0, inflate_errors::no_memory};
        if (between_streams_) {
            const std::size_t padding = padding_in(input);
            padding_ += padding;
            if (padding > 0) return {padding, 0, {}};
            if (input.empty()) return {0, 0, last && padding_ % padding_group != 0 ? inflate_errors::damaged : ""};
            if (padding_ % padding_group != 0) return {0, 0, inflate_errors::damaged};
            started_ = start_stream();
            if (!started_) return {0, 0, inflate_errors::no_memory};
        }
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
        stream_.avail_in = input.size();
        stream_.next_out = reinterpret_cast<std::uint8_t*>(output.data());
        stream_.avail_out = output.size();
        const lzma_ret status = lzma_code(&stream_, last ? LZMA_FINISH : LZMA_RUN);
        inflate_step step{input.size() - stream_.avail_in, output.size() - stream_.avail_out, {}};
        stream_taken_ += step.consumed;
        switch (status) {
        case LZMA_OK: break;
        case LZMA_STREAM_END:
            between_streams_ = true;
            streams_ended_ = true;
            stream_taken_ = 0;
            break;
        // At the end of the input: the stream stops inside a block.
        case LZMA_BUF_ERROR: step.error = "the xz stream is cut off"; break;
        case LZMA_MEM_ERROR: step.error = inflate_errors::no_memory; break;
        case LZMA_MEMLIMIT_ERROR: step.error = "the stream asks for more than 256 MiB of memory"; break;
        case LZMA_FORMAT_ERROR: step.error = inflate_errors::not_a_member; break;
        case LZMA_OPTIONS_ERROR: step.error = "the stream has options that this build cannot read"; break;
        default: step.error = inflate_errors::damaged; break;
        }
        return step;
    }

    bool at_member_end() const override { return streams_ended_ && between_streams_ && padding_ % padding_group == 0; }
    std::uint64_t taken_of_member() const override { return stream_taken_; }

private:
    // A decoder for the next stream; false when liblzma has no memory for it.
    bool start_stream() {
        lzma_end(&stream_);
        stream_ = LZMA_STREAM_INIT;
        between_streams_ = false;
        padding_ = 0;
        stream_taken_ = 0;
        return lzma_stream_decoder(&stream_, memory_limit, 0) == LZMA_OK;
    }

    // The zero bytes that `input` begins with.
    static std::size_t padding_in(std::span<const char> input) {
        return static_cast<std::size_t>(std::find_if(input.begin(), input.end(), [](char c) { return c != 0; }) -
                                        input.begin());
    }

    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool started_ = false;
    bool between_streams_ = false;
    bool streams_ended_ = false;
    std::uint64_t padding_ = 0;
    std::uint64_t stream_taken_ = 0;
};

}  // namespace

std::unique_ptr<inflater> make_xz_inflater() { return std::make_unique<xz_inflater>(); }

}  // namespace stepavg

#else

namespace stepavg {

std::unique_ptr<inflater> make_xz_inflater() { return nullptr; }

}  // namespace stepavg

#endif
