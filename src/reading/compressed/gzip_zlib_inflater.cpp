#include "reading/compressed/inflater.hpp"

#if STEPAVG_HAVE_ZLIB

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string_view>

namespace stepavg {

namespace {

// zlib counts its buffers in unsigned int.
unsigned int zlib_count(std::size_t count) { return static_cast<unsigned int>(std::min<std::size_t>(count, UINT_MAX)); }

// zlib's words for the faults of a member's header and trailer, which ISA-L's inflater words
// alike; any other is a fault of the deflate data.
constexpr std::array<std::string_view, 6> header_and_trailer_faults = {
    "incorrect header check", "unknown compression method", "unknown header flags set",
    "header crc mismatch",    "incorrect data check",       "incorrect length check",
};

std::string_view fault_words(const char* zlib_message) {
    if (zlib_message == nullptr) return inflate_errors::damaged;
    const auto kept = std::find(header_and_trailer_faults.begin(), header_and_trailer_faults.end(), zlib_message);
    return kept != header_and_trailer_faults.end() ? *kept : inflate_errors::damaged_deflate_data;
}

// The members of a gzip file one after another, as gzip -d reads them, through zlib.
class zlib_gzip_inflater final : public inflater {
public:
    zlib_gzip_inflater() {
        // 15 + 16: a gzip header and trailer only, so that what follows a member is another
        // gzip member or an error (15 + 32 would also take a zlib stream there).
        started_ = inflateInit2(&stream_, 15 + 16) == Z_OK;
    }
    ~zlib_gzip_inflater() override {
        if (started_) inflateEnd(&stream_);
    }
    zlib_gzip_inflater(const zlib_gzip_inflater&) = delete;
    zlib_gzip_inflater& operator=(const zlib_gzip_inflater&) = delete;

    inflate_step inflate(std::span<const char> input, std::span<char> output, bool last) override {
        if (!started_) return {0, 0, inflate_errors::no_memory};
        if (input.empty()) return {};
        if (between_members_) {
            // Another member begins with the two bytes of gzip's magic number; one of them
            // alone waits for the next, or, at the end of the input, is a member cut off.
            if (input[0] != '\x1f' || (input.size() > 1 && input[1] != '\x8b'))
                return {0, 0, inflate_errors::not_a_member};
            if (input.size() < 2) return {0, 0, last ? inflate_errors::cut_off : ""};
            if (inflateReset(&stream_) != Z_OK) return {0, 0, inflate_errors::damaged};
            between_members_ = false;
            member_taken_ = 0;
        }
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream_.avail_in = zlib_count(input.size());
        stream_.next_out = reinterpret_cast<Bytef*>(output.data());
        stream_.avail_out = zlib_count(output.size());
        const int status = ::inflate(&stream_, Z_NO_FLUSH);
        inflate_step step;
        step.consumed = zlib_count(input.size()) - stream_.avail_in;
        step.produced = zlib_count(output.size()) - stream_.avail_out;
        member_taken_ += step.consumed;
        if (status == Z_STREAM_END) {
            between_members_ = true;
            member_taken_ = 0;
        } else if (status == Z_MEM_ERROR) {
            step.error = inflate_errors::no_memory;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            step.error = fault_words(stream_.msg);
        }
        return step;
    }

    bool at_member_end() const override { return between_members_; }
    std::uint64_t taken_of_member() const override { return member_taken_; }
    void start_behind_a_member() override { between_members_ = true; }

private:
    z_stream stream_{};
    bool started_ = false;
    bool between_members_ = false;
    std::uint64_t member_taken_ = 0;
};

}  // namespace

std::unique_ptr<inflater> make_zlib_gzip_inflater() { return std::make_unique<zlib_gzip_inflater>(); }

}  // namespace stepavg

#else

namespace stepavg {

std::unique_ptr<inflater> make_zlib_gzip_inflater() { return nullptr; }

}  // namespace stepavg

#endif
