#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "reading/compressed/inflater.hpp"

namespace stepavg {

// The blocks of an xz stream, so that those whose headers tell both their sizes (as the
// multi-threaded xz writes them) can be inflated apart from each other, on several threads.

// The streams of an xz file, read as the xz inflater reads them (the same bytes, the same
// errors at the same offsets), that also stands still between the blocks of a stream, so that
// a block can be taken out and inflated elsewhere: it is then only counted into the stream's
// index, which is checked as ever.
class xz_block_reader : public inflater {
public:
    // True where the next bytes of the input are a block header, or the index, of a stream
    // whose header was read: the place to take a block out of the stream.
    virtual bool at_block_start() const = 0;
    // The check of the stream in progress (liblzma's lzma_check), once its header was read.
    virtual int check_kind() const = 0;
    // The block of `block_size` bytes at the start of the input was taken out, to be inflated
    // elsewhere: the stream goes on behind it, its index counting the block's unpadded and
    // inflated sizes. Only at a block start.
    virtual void skip_block(std::uint64_t block_size, std::uint64_t unpadded_size, std::uint64_t inflated_size) = 0;
};

// The reader of xz streams; nothing when this build has no xz.
std::unique_ptr<xz_block_reader> make_xz_block_reader();

// What the header of the block at the start of some bytes tells.
struct xz_block_extent {
    enum class kind {
        sized,      // the header tells both sizes, and is read whole
        need_more,  // the header goes on beyond the bytes given
        unknown,    // no block (the index), a header without both sizes, or one that the stream refuses
    };
    kind found = kind::unknown;
    // The whole block: header, compressed data, padding and check.
    std::uint64_t block_size = 0;
    std::uint64_t unpadded_size = 0;
    std::uint64_t inflated_size = 0;
    // The memory that its decoder takes, its dictionary above all.
    std::uint64_t decoder_memory = 0;
};

// The block whose header `bytes` begin with, in a stream of check `check_kind`.
xz_block_extent xz_block_at(std::span<const char> bytes, int check_kind);

// What one step of a block's inflating did.
struct xz_block_step {
    std::size_t produced = 0;
    bool ended = false;
    // Empty, or the error that the xz inflater gives for that fault.
    std::string_view error;
};

// One whole xz block, inflated a piece at a time, with liblzma's block decoder.
class xz_block_inflater {
public:
    xz_block_inflater();
    ~xz_block_inflater();
    xz_block_inflater(const xz_block_inflater&) = delete;
    xz_block_inflater& operator=(const xz_block_inflater&) = delete;

    // Starts on `block`, all its bytes, in a stream of check `check_kind`, in the memory of the
    // block before where it can. Empty, or why it cannot start (no memory).
    std::string_view start(std::span<const char> block, int check_kind);
    // Puts the next inflated bytes into `output`, up to its end or to the end of the block,
    // whose check is then checked.
    xz_block_step inflate(std::span<char> output);

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace stepavg
