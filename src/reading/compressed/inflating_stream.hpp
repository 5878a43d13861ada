#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/file_descriptor.hpp"
#include "reading/byte_stream.hpp"
#include "reading/compressed/guessed_members.hpp"
#include "reading/compressed/inflater.hpp"
#include "reading/compressed/xz_blocks.hpp"

namespace stepavg {

// How the inflating of an in-file ended.
struct inflating_outcome {
    // Empty, or why the compressed input could not be inflated to its end (the format's name
    // first: "gzip: incorrect data check"), in the member (a gzip member, a BGZF block, a zstd
    // frame, an xz or bzip2 stream) that begins at `offset` in the compressed input, or, for
    // data that is no member, where that data begins: the same offset whatever the library of
    // the build, the thread count, or how the input came in.
    std::string error;
    std::uint64_t offset = 0;
    // The system's error number of a read of the compressed input that failed; 0 for none.
    int read_error_number = 0;
    // The input begins as a BGZF file and was inflated to its end without a fault, but does not
    // end with the empty block that ends every BGZF file: it may have been cut at a block
    // boundary, which nothing else in it shows.
    bool bgzf_end_block_missing = false;

    bool failed() const { return !error.empty() || read_error_number != 0; }
};

// A compressed in-file inflated on threads of its own and handed to the run in memory, as a
// byte_stream that it reads as it reads a pipe. Its bytes are those that the format's tool
// writes when it decompresses the file, members or frames one after another.
//
// The input is cut into pieces in file order. Where the headers of its members tell their
// sizes (BGZF blocks, zstd frames of a few megabytes), a piece is whole members, inflated on
// any of up to `threads` threads (at most eight) at once, apart from the members before it.
// The common gzip members of a concatenated file are cut where a member seems to begin, and
// inflated the same way; a piece whose start was guessed wrong is read again, as the stream
// goes on from the piece before (guessed_members.hpp). The blocks of an xz stream whose headers
// tell both their sizes (what xz writes on several threads) are inflated, where the run has more
// than one thread, each on one of the threads, several blocks at once, each in pieces, with as many blocks at once as their
// decoders and the pieces inflated ahead of the reader take within the room of the run. Every
// other input (a single gzip member, a single large zstd frame, an xz block without its sizes
// or alone in its stream, bzip2), from its first member of unknown size on, is inflated as one
// stream on one thread, a piece at a time. The pieces are handed over in file order,
// copied or lent where they were inflated, and memory stays bounded whatever the ratio: pieces
// in flight, and those lent, take a bounded room. Once the reader is done (finish()), the rest
// is inflated without being handed over, so that a damaged stream is found whatever the reader
// read of it.
class inflating_stream final : public byte_stream {
public:
    explicit inflating_stream(member_guessing guessing = {});
    inflating_stream(const inflating_stream&) = delete;
    inflating_stream& operator=(const inflating_stream&) = delete;
    // Stops the threads and waits for them. Every loan has come back.
    ~inflating_stream() override;

    // Starts inflating `compressed` in `format`, read from where it stands after `read_first`,
    // the bytes already read from its start, on at most `threads` threads at once (at least
    // one): as many as read its rows, which the caller bounds, as the room of the pieces is
    // shared with those readers. False (errno set) when no thread could be had.
    [[nodiscard]] bool start(compressed_format format, file_descriptor compressed, std::span<const char> read_first,
                             unsigned threads);

    std::size_t read_some(char* into, std::size_t count) override;
    // The rest of the piece at the front, lent where it was inflated, with the room kept before
    // it (inflated_members::room_before); its room in flight is taken until it comes back.
    // Nothing where the piece tells how the stream ends, or the reading on from it.
    lent_bytes lend_some() override;

    // The reader reads no more: the rest is inflated to its end (or its first error) without
    // being handed over, the threads are waited for, and how the inflating ended is told. At
    // once when nothing was started.
    const inflating_outcome& finish();

    struct piece;
    class compressed_input;
    // A block of xz taken out of its stream, inflated in pieces on one thread.
    struct xz_block_job;

private:
    void cut_into_pieces(compressed_format format, int compressed, std::span<const char> read_first);
    void cut_input_into_pieces(compressed_format format, compressed_input& input);
    [[nodiscard]] bool cut_whole_members(compressed_input& input, bool behind_a_member,
                                         std::unique_ptr<inflater>& read_on);
    void cut_zstd_frames(compressed_input& input, bool behind_a_member);
    std::unique_ptr<inflater> cut_at_guessed_member_starts(compressed_input& input, bool& behind_a_member,
                                                           bool& all_cut);
    std::unique_ptr<inflater> wait_for_the_guesses(compressed_input& input);
    std::unique_ptr<inflater> read_on_from_the_front(std::unique_lock<std::mutex>& lock, compressed_input& input,
                                                     std::unique_ptr<piece> in_hand);
    bool stream_pieces(compressed_input& input, inflater* engine, bool up_to_a_member_end,
                       const xz_block_reader* up_to_a_block_start = nullptr);
    void cut_xz_blocks(compressed_input& input);
    enum class xz_cut { taken, left, stopped };
    // The xz block at the start of the input, taken out of the stream of `reader` to be
    // inflated on a thread of its own; or left to the stream (no block there, its sizes untold,
    // too large, cut off, or alone in its stream).
    xz_cut cut_xz_block(compressed_input& input, xz_block_reader& reader);
    // Under the lock: hands the pieces of `job` on, once its decoder and compressed bytes have
    // room. False when the stream is stopped.
    [[nodiscard]] bool publish_xz_block(std::unique_lock<std::mutex>& lock, const std::shared_ptr<xz_block_job>& job,
                                        std::vector<std::unique_ptr<piece>>& parts);
    // Under the lock: inflates the pieces of `job` one after another, each once there is room
    // for it, the lock let go while each is inflated.
    void inflate_xz_block(std::unique_lock<std::mutex>& lock, std::shared_ptr<xz_block_job> job);
    // Under the lock: whether the next piece of `job` may be inflated now. The block that the
    // reader reads next always goes on, a few pieces ahead of it; those behind, as far ahead as
    // the room allows, the nearer ones further.
    bool may_inflate_xz_part(const xz_block_job& job) const;
    // Under the lock: one more inflating thread, when none is idle and the bound allows one.
    void add_an_inflating_thread();
    bool stopped();
    void inflate_piece(piece& p) const;
    void inflate_pieces();
    // Under the lock: the reader can go on, with the piece at the front inflated, or at the end
    // of the stream, or as it stops.
    bool front_settled() const;
    std::size_t hand_over(char* into, std::size_t count);
    // A piece lent comes back.
    void take_back(piece* lent);
    // The hold of a piece lent, which gives it back as it ends.
    struct piece_loan;
    // Under the lock: hands `p` on in file order, once there is room for it. A piece that may be
    // read on (a guessed start, BGZF blocks) is given back instead when the reader asks for the
    // stream to be read on from the front piece (redo_asked_); `p` is then left as it was. False
    // when it is not handed on.
    [[nodiscard]] bool publish(std::unique_lock<std::mutex>& lock, std::unique_ptr<piece>& p);
    void stop_all(std::unique_lock<std::mutex>& lock);
    std::unique_ptr<piece> spare_piece();
    // Under the lock: `p`, handed over, is kept for the next pieces, with its storage while the
    // room allows.
    void keep_spare(std::unique_ptr<piece> p);

    compressed_format format_ = compressed_format::none;
    member_guessing guessing_;
    std::mutex mutex_;
    std::condition_variable piece_done_;
    std::condition_variable piece_to_inflate_;
    std::condition_variable room_;
    std::deque<std::unique_ptr<piece>> pieces_;
    // The pieces handed over, kept with their storage for the next ones: a new piece is made
    // only while all are in flight, so that the memory of the pieces stays that of the room in
    // flight, had once from the system.
    std::vector<std::unique_ptr<piece>> spare_;
    // The storage that the spare pieces hold.
    std::size_t spare_bytes_ = 0;
    // The first piece in pieces_ that no thread has taken to inflate yet.
    std::size_t next_to_inflate_ = 0;
    std::size_t bytes_in_flight_ = 0;
    // The reader met a piece at the front whose start was guessed and that ends inside a
    // member: the cutting thread reads on from there with the inflater of that piece.
    bool redo_asked_ = false;
    std::unique_ptr<inflater> redo_engine_;
    // What the last guessed piece was inflated to for each compressed byte, in sixteenths: a
    // table as a rule takes three to five.
    std::size_t guessed_ratio_ = 4 * 16;
    std::size_t room_for_pieces_ = 0;
    std::size_t room_for_large_frames_ = 0;
    // The xz blocks taken out that are not inflated to their end yet, in file order; the room
    // of them and of the pieces in flight, and what their decoders and compressed bytes take.
    std::deque<xz_block_job*> xz_jobs_;
    std::size_t xz_room_ = 0;
    std::size_t xz_room_taken_ = 0;
    std::size_t xz_blocks_at_once_ = 1;
    unsigned most_threads_ = 1;
    unsigned idle_threads_ = 0;
    bool all_cut_ = false;
    // Set by the cutting thread once it has read the input to its end.
    bool starts_as_bgzf_ = false;
    bool bgzf_end_block_missing_ = false;
    // The cutting thread ended for a lack of memory: the stream ends there, with that error.
    bool cutting_ran_out_of_memory_ = false;
    bool stopping_ = false;
    bool ended_ = false;
    inflating_outcome outcome_;
    std::thread cutter_;
    std::vector<std::thread> inflaters_;
};

}  // namespace stepavg
