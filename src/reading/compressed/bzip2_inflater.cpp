#include "reading/compressed/inflater.hpp"

#if STEPAVG_HAVE_BZIP2

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

namespace stepavg {

namespace {

// libbz2 counts its buffers in unsigned int.
unsigned int bzip2_count(std::size_t count) {
    return static_cast<unsigned int>(std::min<std::size_t>(count, UINT_MAX));
}

// The streams of a bzip2 file one after another, as bzip2 -d reads them.
class bzip2_inflater final : public inflater {
public:
    bzip2_inflater() { started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
    ~bzip2_inflater() override {
        if (started_) BZ2_bzDecompressEnd(&stream_);
    }
    bzip2_inflater(const bzip2_inflater&) = delete;
    bzip2_inflater& operator=(const bzip2_inflater&) = delete;

    inflate_step inflate(std::span<const char> input, std::span<char> output, bool last) override {
        if (!started_) return {0, 0, inflate_errors::no_memory};
        if (input.empty()) return {};
        if (between_streams_) {
            // Another stream begins with "BZh"; fewer bytes wait for the rest, or, at the end of
            // the input, are a stream cut off.
            constexpr std::string_view magic = "BZh";
            const std::size_t compared = std::min(input.size(), magic.size());
            if (std::string_view(input.data(), compared) != magic.substr(0, compared))
                return {0, 0, inflate_errors::not_a_member};
            if (input.size() < magic.size()) return {0, 0, last ? inflate_errors::cut_off : ""};
            // libbz2 reads one stream: the next one needs a decoder of its own.
            BZ2_bzDecompressEnd(&stream_);
            stream_ = bz_stream{};
            started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
            if (!started_) return {0, 0, inflate_errors::no_memory};
            between_streams_ = false;
            stream_taken_ = 0;
        }
        stream_.next_in = const_cast<char*>(input.data());
        stream_.avail_in = bzip2_count(input.size());
        stream_.next_out = output.data();
        stream_.avail_out = bzip2_count(output.size());
        const int status = BZ2_bzDecompress(&stream_);
        inflate_step step{
            bzip2_count(input.size()) - stream_.avail_in, bzip2_count(output.size()) - stream_.avail_out, {}};
        stream_taken_ += step.consumed;
        if (status == BZ_STREAM_END) {
            between_streams_ = true;
            stream_taken_ = 0;
        } else if (status == BZ_MEM_ERROR) step.error = inflate_errors::no_memory;
        else if (status != BZ_OK) step.error = inflate_errors::damaged;
        return step;
    }

    bool at_member_end() const override { return between_streams_; }
    std::uint64_t taken_of_member() const override { return stream_taken_; }

private:
    bz_stream stream_{};
    bool started_ = false;
    bool between_streams_ = false;
    std::uint64_t stream_taken_ = 0;
};

}  // namespace

std::unique_ptr<inflater> make_bzip2_inflater() { return std::make_unique<bzip2_inflater>(); }

}  // namespace stepavg

#else

namespace stepavg {

std::unique_ptr<inflater> make_bzip2_inflater() { return nullptr; }

}  // namespace stepavg

#endif
