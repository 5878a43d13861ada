#include "reading/compressed/xz_blocks.hpp"

#if STEPAVG_HAVE_LZMA

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace stepavg {

namespace {

// As the xz inflater: the most memory that one stream may ask for, and padding in groups of four.
constexpr std::uint64_t memory_limit = std::uint64_t{256} << 20;
constexpr std::uint64_t padding_group = 4;
constexpr std::size_t stream_header_size = LZMA_STREAM_HEADER_SIZE;

// The error that the xz inflater gives for what liblzma returned.
std::string_view error_text(lzma_ret status) {
    switch (status) {
    case LZMA_OK:
    case LZMA_STREAM_END: return {};
    case LZMA_BUF_ERROR: return "the xz stream is cut off";
    case LZMA_MEM_ERROR: return inflate_errors::no_memory;
    case LZMA_MEMLIMIT_ERROR: return "the stream asks for more than 256 MiB of memory";
    case LZMA_FORMAT_ERROR: return inflate_errors::not_a_member;
    case LZMA_OPTIONS_ERROR: return "the stream has options that this build cannot read";
    default: return inflate_errors::damaged;
    }
}

const std::uint8_t* bytes_of(std::span<const char> bytes) {
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// The filters that a block header names, freed as the reading of the header ends.
struct block_filters {
    block_filters() { filters.fill(lzma_filter{LZMA_VLI_UNKNOWN, nullptr}); }
    ~block_filters() { lzma_filters_free(filters.data(), nullptr); }
    block_filters(const block_filters&) = delete;
    block_filters& operator=(const block_filters&) = delete;
    std::array<lzma_filter, LZMA_FILTERS_MAX + 1> filters;
};

// The header `header` (all its bytes) read into `block`, and the memory of its decoder; the
// status is that which the stream decoder gives for that header.
lzma_ret read_block_header(const std::uint8_t* header, std::uint32_t header_size, lzma_check check,
                           block_filters& filters, lzma_block& block, std::uint64_t& decoder_memory) {
    block = lzma_block{};
    block.version = 1;
    block.check = check;
    block.header_size = header_size;
    block.filters = filters.filters.data();
    const lzma_ret status = lzma_block_header_decode(&block, nullptr, header);
    if (status != LZMA_OK) return status;
    decoder_memory = lzma_raw_decoder_memusage(filters.filters.data());
    if (decoder_memory == UINT64_MAX) return LZMA_OPTIONS_ERROR;
    if (decoder_memory > memory_limit) return LZMA_MEMLIMIT_ERROR;
    return LZMA_OK;
}

// One xz stream, read as liblzma's stream decoder reads it (stream header, blocks, index,
// stream footer, with the same checks in the same order and the same statuses), built of
// liblzma's parts so that a block can be counted into the index without being read here.
class stream_decoder {
public:
    stream_decoder() = default;
    ~stream_decoder() {
        lzma_end(&block_stream_);
        lzma_index_hash_end(index_hash_, nullptr);
    }
    stream_decoder(const stream_decoder&) = delete;
    stream_decoder& operator=(const stream_decoder&) = delete;

    // False when there was no memory for it.
    bool restart() {
        stage_ = stage::stream_header;
        held_ = 0;
        index_hash_ = lzma_index_hash_init(index_hash_, nullptr);
        return index_hash_ != nullptr;
    }

    lzma_ret code(const std::uint8_t* in, std::size_t& in_pos, std::size_t in_size, std::uint8_t* out,
                  std::size_t& out_pos, std::size_t out_size) {
        for (;;) {
            switch (stage_) {
            case stage::stream_header: {
                if (!gather(in, in_pos, in_size, stream_header_size)) return LZMA_OK;
                held_ = 0;
                const lzma_ret status = lzma_stream_header_decode(&flags_, buffer_.data());
                if (status != LZMA_OK) return status;
                stage_ = stage::block_header;
                // A step ends at each block start, where a block may be taken out.
                return LZMA_OK;
            }
            case stage::block_header: {
                if (in_pos >= in_size) return LZMA_OK;
                if (held_ == 0) {
                    if (in[in_pos] == 0) {
                        stage_ = stage::index;
                        break;
                    }
                    header_size_ = lzma_block_header_size_decode(in[in_pos]);
                }
                if (!gather(in, in_pos, in_size, header_size_)) return LZMA_OK;
                held_ = 0;
                const lzma_ret status = start_block();
                if (status != LZMA_OK) return status;
                stage_ = stage::block;
                break;
            }
            case stage::block: {
                block_stream_.next_in = in + in_pos;
                block_stream_.avail_in = in_size - in_pos;
                block_stream_.next_out = out + out_pos;
                block_stream_.avail_out = out_size - out_pos;
                lzma_ret status = lzma_code(&block_stream_, LZMA_RUN);
                in_pos = in_size - block_stream_.avail_in;
                out_pos = out_size - block_stream_.avail_out;
                // No progress is told by the caller, as the stream decoder leaves it to lzma_code.
                if (status == LZMA_BUF_ERROR) status = LZMA_OK;
                if (status != LZMA_STREAM_END) return status;
                status =
                    lzma_index_hash_append(index_hash_, lzma_block_unpadded_size(&block_), block_.uncompressed_size);
                if (status != LZMA_OK) return status;
                stage_ = stage::block_header;
                return LZMA_OK;
            }
            case stage::index: {
                if (in_pos >= in_size) return LZMA_OK;
                const lzma_ret status = lzma_index_hash_decode(index_hash_, in, &in_pos, in_size);
                if (status != LZMA_STREAM_END) return status;
                stage_ = stage::stream_footer;
                break;
            }
            case stage::stream_footer: return read_footer(in, in_pos, in_size);
            }
        }
    }

    bool at_block_start() const { return stage_ == stage::block_header && held_ == 0; }
    lzma_check check() const { return flags_.check; }
    lzma_ret count_block(std::uint64_t unpadded_size, std::uint64_t inflated_size) {
        return lzma_index_hash_append(index_hash_, unpadded_size, inflated_size);
    }

private:
    enum class stage { stream_header, block_header, block, index, stream_footer };

    // Copies input into the buffer until it holds `size` bytes; true once it does.
    bool gather(const std::uint8_t* in, std::size_t& in_pos, std::size_t in_size, std::size_t size) {
        const std::size_t count = std::min(in_size - in_pos, size - held_);
        std::memcpy(buffer_.data() + held_, in + in_pos, count);
        in_pos += count;
        held_ += count;
        return held_ == size;
    }

    lzma_ret start_block() {
        block_filters filters;
        std::uint64_t decoder_memory = 0;
        const lzma_ret status =
            read_block_header(buffer_.data(), header_size_, flags_.check, filters, block_, decoder_memory);
        if (status != LZMA_OK) return status;
        return lzma_block_decoder(&block_stream_, &block_);
    }

    lzma_ret read_footer(const std::uint8_t* in, std::size_t& in_pos, std::size_t in_size) {
        if (!gather(in, in_pos, in_size, stream_header_size)) return LZMA_OK;
        held_ = 0;
        lzma_stream_flags footer{};
        const lzma_ret status = lzma_stream_footer_decode(&footer, buffer_.data());
        if (status != LZMA_OK) return status == LZMA_FORMAT_ERROR ? LZMA_DATA_ERROR : status;
        if (lzma_index_hash_size(index_hash_) != footer.backward_size) return LZMA_DATA_ERROR;
        const lzma_ret compared = lzma_stream_flags_compare(&flags_, &footer);
        return compared == LZMA_OK ? LZMA_STREAM_END : compared;
    }

    stage stage_ = stage::stream_header;
    // The largest header that is gathered whole: a block header.
    std::array<std::uint8_t, LZMA_BLOCK_HEADER_SIZE_MAX> buffer_{};
    std::size_t held_ = 0;
    std::uint32_t header_size_ = 0;
    lzma_stream_flags flags_{};
    lzma_block block_{};
    lzma_stream block_stream_ = LZMA_STREAM_INIT;
    lzma_index_hash* index_hash_ = nullptr;
};

// The streams one after another, with the padding between them, as the xz inflater reads them.
class xz_reader final : public xz_block_reader {
public:
    xz_reader() { started_ = start_stream(); }

    inflate_step inflate(std::span<const char> input, std::span<char> output, bool last) override {
        static_cast<void>(last);
        if (!started_) return {0, 0, inflate_errors::no_memory};
        if (refused_ != LZMA_OK) return {0, 0, error_text(refused_)};
        if (between_streams_) {
            const std::size_t padding = padding_in(input);
            padding_ += padding;
            if (padding > 0) return {padding, 0, {}};
            if (input.empty()) return {0, 0, last && padding_ % padding_group != 0 ? inflate_errors::damaged : ""};
            if (padding_ % padding_group != 0) return {0, 0, inflate_errors::damaged};
            started_ = start_stream();
            if (!started_) return {0, 0, inflate_errors::no_memory};
        }
        std::size_t in_pos = 0;
        std::size_t out_pos = 0;
        lzma_ret status = decoder_.code(bytes_of(input), in_pos, input.size(),
                                        reinterpret_cast<std::uint8_t*>(output.data()), out_pos, output.size());
        // As lzma_code: a second step in a row that does nothing tells that the input ran out.
        if (status == LZMA_OK) {
            const bool idle = in_pos == 0 && out_pos == 0;
            if (idle && idle_before_) status = LZMA_BUF_ERROR;
            idle_before_ = idle;
        } else {
            idle_before_ = false;
        }
        inflate_step step{in_pos, out_pos, error_text(status)};
        stream_taken_ += step.consumed;
        if (status == LZMA_STREAM_END) {
            between_streams_ = true;
            streams_ended_ = true;
            stream_taken_ = 0;
        }
        return step;
    }

    bool at_member_end() const override { return streams_ended_ && between_streams_ && padding_ % padding_group == 0; }
    std::uint64_t taken_of_member() const override { return stream_taken_; }
    bool at_block_start() const override { return started_ && !between_streams_ && decoder_.at_block_start(); }
    int check_kind() const override { return static_cast<int>(decoder_.check()); }
    void skip_block(std::uint64_t block_size, std::uint64_t unpadded_size, std::uint64_t inflated_size) override {
        // The sizes were read from a header that the stream would take: they fit its index.
        const lzma_ret counted = decoder_.count_block(unpadded_size, inflated_size);
        if (counted != LZMA_OK) refused_ = counted;
        stream_taken_ += block_size;
        idle_before_ = false;
    }

private:
    bool start_stream() {
        between_streams_ = false;
        padding_ = 0;
        stream_taken_ = 0;
        idle_before_ = false;
        return decoder_.restart();
    }

    static std::size_t padding_in(std::span<const char> input) {
        return static_cast<std::size_t>(std::find_if(input.begin(), input.end(), [](char c) { return c != 0; }) -
                                        input.begin());
    }

    stream_decoder decoder_;
    bool started_ = false;
    bool between_streams_ = false;
    bool streams_ended_ = false;
    bool idle_before_ = false;
    // What the index refused of a block taken out, told by the next step.
    lzma_ret refused_ = LZMA_OK;
    std::uint64_t padding_ = 0;
    std::uint64_t stream_taken_ = 0;
};

}  // namespace

std::unique_ptr<xz_block_reader> make_xz_block_reader() { return std::make_unique<xz_reader>(); }

xz_block_extent xz_block_at(std::span<const char> bytes, int check_kind) {
    xz_block_extent extent;
    if (bytes.empty()) {
        extent.found = xz_block_extent::kind::need_more;
        return extent;
    }
    if (bytes[0] == 0) return extent;
    const std::uint32_t header_size = lzma_block_header_size_decode(static_cast<std::uint8_t>(bytes[0]));
    if (bytes.size() < header_size) {
        extent.found = xz_block_extent::kind::need_more;
        return extent;
    }
    block_filters filters;
    lzma_block block{};
    if (read_block_header(bytes_of(bytes), header_size, static_cast<lzma_check>(check_kind), filters, block,
                          extent.decoder_memory) != LZMA_OK ||
        block.compressed_size == LZMA_VLI_UNKNOWN || block.uncompressed_size == LZMA_VLI_UNKNOWN)
        return extent;
    const lzma_vli total = lzma_block_total_size(&block);
    if (total == 0) return extent;
    extent.found = xz_block_extent::kind::sized;
    extent.block_size = total;
    extent.unpadded_size = lzma_block_unpadded_size(&block);
    extent.inflated_size = block.uncompressed_size;
    return extent;
}

struct xz_block_inflater::state {
    ~state() { lzma_end(&stream); }
    lzma_block block{};
    lzma_stream stream = LZMA_STREAM_INIT;
};

xz_block_inflater::xz_block_inflater() = default;
xz_block_inflater::~xz_block_inflater() = default;

std::string_view xz_block_inflater::start(std::span<const char> block, int check_kind) {
    // A decoder used before keeps its dictionary where the next block asks for one as large.
    if (!state_) state_ = std::make_unique<state>();
    const std::uint8_t* header = bytes_of(block);
    block_filters filters;
    std::uint64_t decoder_memory = 0;
    lzma_ret status = read_block_header(header, lzma_block_header_size_decode(header[0]),
                                        static_cast<lzma_check>(check_kind), filters, state_->block, decoder_memory);
    if (status == LZMA_OK) status = lzma_block_decoder(&state_->stream, &state_->block);
    const std::size_t header_size = state_->block.header_size;
    state_->stream.next_in = header + header_size;
    state_->stream.avail_in = block.size() - header_size;
    return error_text(status);
}

xz_block_step xz_block_inflater::inflate(std::span<char> output) {
    lzma_stream& stream = state_->stream;
    stream.next_out = reinterpret_cast<std::uint8_t*>(output.data());
    stream.avail_out = output.size();
    lzma_ret status = LZMA_OK;
    while (stream.avail_out > 0 && status == LZMA_OK) status = lzma_code(&stream, LZMA_RUN);
    // A full output ends the step: the end of the block is read by a step whose output has room
    // behind the last bytes of the block.
    return {output.size() - stream.avail_out, status == LZMA_STREAM_END, error_text(status)};
}

}  // namespace stepavg

#else

namespace stepavg {

std::unique_ptr<xz_block_reader> make_xz_block_reader() { return nullptr; }
xz_block_extent xz_block_at(std::span<const char>, int) { return {}; }
struct xz_block_inflater::state {};
xz_block_inflater::xz_block_inflater() = default;
xz_block_inflater::~xz_block_inflater() = default;
std::string_view xz_block_inflater::start(std::span<const char>, int) { return inflate_errors::no_memory; }
xz_block_step xz_block_inflater::inflate(std::span<char>) { return {0, false, inflate_errors::no_memory}; }

}  // namespace stepavg

#endif
