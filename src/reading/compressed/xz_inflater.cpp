#include "reading/compressed/inflater.hpp"

#if STEPAVG_HAVE_LZMA

#include <lzma.h>

#include <cstdint>

namespace stepavg {

namespace {

// The most memory that one xz stream may ask for: xz -9 needs 65 MiB to inflate.
constexpr std::uint64_t memory_limit = std::uint64_t{256} << 20;

// The streams of an xz file one after another, with the padding between them, as xz -d reads them.
class xz_inflater final : public inflater {
public:
    xz_inflater() { started_ = lzma_stream_decoder(&stream_, memory_limit, LZMA_CONCATENATED) == LZMA_OK; }
    ~xz_inflater() override { lzma_end(&stream_); }
    xz_inflater(const xz_inflater&) = delete;
    xz_inflater& operator=(const xz_inflater&) = delete;

    inflate_step inflate(std::span<const char> input, std::span<char> output, bool last) override {
        if (!started_) return {0, 0, inflate_errors::no_memory};
        if (ended_) return {0, 0, input.empty() ? std::string_view() : inflate_errors::not_a_member};
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
        stream_.avail_in = input.size();
        stream_.next_out = reinterpret_cast<std::uint8_t*>(output.data());
        stream_.avail_out = output.size();
        // With concatenated streams only the end of the input tells that the last one ended.
        const lzma_ret status = lzma_code(&stream_, last ? LZMA_FINISH : LZMA_RUN);
        inflate_step step{input.size() - stream_.avail_in, output.size() - stream_.avail_out, {}};
        switch (status) {
        case LZMA_OK: break;
        case LZMA_STREAM_END: ended_ = true; break;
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

    bool at_member_end() const override { return ended_; }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<inflater> make_xz_inflater() { return std::make_unique<xz_inflater>(); }

}  // namespace stepavg

#else

namespace stepavg {

std::unique_ptr<inflater> make_xz_inflater() { return nullptr; }

}  // namespace stepavg

#endif
