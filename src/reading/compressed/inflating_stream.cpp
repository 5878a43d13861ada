#include "reading/compressed/inflating_stream.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "platform/file_io.hpp"
#include "platform/process_signals.hpp"
#include "reading/compressed/guessed_members.hpp"
#include "reading/compressed/member_extent.hpp"
#include "reading/compressed/whole_members.hpp"

namespace stepavg {

namespace {

// The empty block that ends a BGZF file, 28 bytes that every BGZF writer puts last: a file
// without it may have been cut off at a block boundary.
constexpr std::string_view bgzf_end_block("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0\x03\0\0\0\0\0\0\0\0\0",
                                          28);

// The inflated bytes of a piece: large enough that handing pieces over costs little beside the
// inflating, small enough that a few of them per thread stay within the run's memory.
constexpr std::size_t piece_size = std::size_t{1} << 20;
// The size of the reads of the compressed input.
constexpr std::size_t read_size = std::size_t{1} << 20;
// The room that the pieces in flight take at most, compressed and inflated: a few pieces for
// each thread, and a few frames of zstd of the usual sizes; on one thread still two such
// frames, so that the next is inflated while the rows of one are read.
constexpr std::size_t least_room_for_pieces = std::size_t{24} << 20;
constexpr std::size_t most_room_for_pieces = std::size_t{32} << 20;
constexpr std::size_t room_per_thread = 8 * piece_size;
// Frames of megabytes (those of pzstd inflate to 8 MiB) are inflated on as many threads at once
// as the room holds them, so they are given as much room as the memory of the run allows, the
// averaging of each thread taking its part (what the run then peaks at: bench/README.md). The
// compressed bytes stay with the piece for the frame after: had from the system again for each
// frame, they cost more page faults than all else in the run. Pieces of smaller members gain
// nothing from more room than the common.
constexpr std::size_t least_large_frame = 4 * piece_size;
constexpr std::size_t room_of_the_run = std::size_t{67} << 20;
constexpr std::size_t averaging_room_per_thread = 3 * piece_size / 2;

// xz blocks of -6 on several threads are 24 MiB inflated, with a dictionary of 8 MiB: as many
// of them are inflated at once as their decoders, their compressed bytes and the pieces
// inflated ahead of the reader take within the room of the run, the averaging of each thread
// taking its part. The block read next goes on a few pieces ahead of the reader whatever the room.
constexpr std::size_t xz_room_of_the_run = std::size_t{86} << 20;
constexpr std::size_t xz_pieces_ahead_of_the_reader = 4;
constexpr std::size_t most_spare_xz_pieces = 8;
// The largest xz block held whole compressed, and inflated in pieces: a larger one is read as
// the stream, on one thread.
constexpr std::uint64_t largest_xz_block = std::uint64_t{16} << 20;
constexpr std::uint64_t largest_xz_block_inflated = std::uint64_t{256} << 20;
constexpr std::uint64_t xz_stream_header_size = 12;
// A piece of an xz block holds a byte less than a piece of the stream, so that the storage of
// one serves the other: the last piece of a block is read with a byte of room more.
constexpr std::size_t xz_part_size = piece_size - 1;

std::size_t room_for_large_frames_on(unsigned threads) {
    const std::size_t most = room_of_the_run - threads * averaging_room_per_thread;
    return std::clamp(threads * room_per_thread, least_room_for_pieces, most);
}

}  // namespace

// The compressed input, read in large blocks from where it stands after the bytes read first;
// the bytes not taken yet are held, at their offset in the input, and the last bytes read are
// kept apart, for the end of a BGZF file.
class inflating_stream::compressed_input {
public:
    compressed_input(int fd, std::span<const char> read_first)
        : fd_(fd), bytes_(std::max(read_size, read_first.size())), end_(read_first.size()) {
        if (!read_first.empty()) std::memcpy(bytes_.data(), read_first.data(), read_first.size());
        keep_the_last(read_first);
    }

    // The last bytes of the input read so far, at most bgzf_end_block.size().
    std::span<const char> last_read() const { return std::span<const char>(last_).first(last_size_); }

    std::span<const char> held() const { return {bytes_.data() + start_, end_ - start_}; }
    std::uint64_t offset() const { return offset_; }
    void take(std::size_t count) {
        start_ += count;
        offset_ += count;
    }
    bool ended() const { return ended_; }
    int read_error_number() const { return read_error_number_; }

    // `bytes`, the bytes just before those held, are held again, to be taken once more.
    void give_back(std::span<const char> bytes) {
        if (bytes.empty()) return;
        std::vector<char> joined(std::max(read_size, bytes.size() + (end_ - start_)));
        std::memcpy(joined.data(), bytes.data(), bytes.size());
        std::memcpy(joined.data() + bytes.size(), bytes_.data() + start_, end_ - start_);
        end_ = bytes.size() + (end_ - start_);
        start_ = 0;
        bytes_ = std::move(joined);
        offset_ -= bytes.size();
    }

    // Reads more behind the bytes held; false at the end of the input or for a read that failed.
    bool read_more() {
        if (ended_) return false;
        if (start_ > 0) {
            std::memmove(bytes_.data(), bytes_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        // A member held whole (a zstd frame of megabytes) takes the room it needs, no more.
        if (bytes_.size() - end_ < read_size / 2) {
            bytes_.reserve(end_ + read_size);
            bytes_.resize(end_ + read_size);
        }
        const std::ptrdiff_t got = platform::read_some(fd_, bytes_.data() + end_, bytes_.size() - end_);
        if (got <= 0) {
            if (got < 0) read_error_number_ = errno != 0 ? errno : EIO;
            ended_ = true;
            return false;
        }
        keep_the_last(std::span<const char>(bytes_.data() + end_, static_cast<std::size_t>(got)));
        end_ += static_cast<std::size_t>(got);
        return true;
    }

private:
    void keep_the_last(std::span<const char> read) {
        if (read.empty()) return;
        const std::size_t taken = std::min(read.size(), last_.size());
        const std::size_t kept = std::min(last_size_, last_.size() - taken);
        std::memmove(last_.data(), last_.data() + last_size_ - kept, kept);
        std::memcpy(last_.data() + kept, read.data() + read.size() - taken, taken);
        last_size_ = kept + taken;
    }

    int fd_;
    std::vector<char> bytes_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
    bool ended_ = false;
    int read_error_number_ = 0;
    std::array<char, bgzf_end_block.size()> last_{};
    std::size_t last_size_ = 0;
};

namespace {

// The bytes that `compressed` bytes are expected to inflate to, at `ratio` (in sixteenths), and
// a little more: the room of a guessed piece until it is inflated.
std::size_t expected_inflated(std::size_t compressed, std::size_t ratio, std::size_t most) {
    const std::size_t expected = compressed / 16 * ratio + compressed / 16 * ratio / 8;
    return std::min(expected + (std::size_t{64} << 10), most);
}

}  // namespace

// A piece of the input: whole members to be inflated on any thread, or bytes that the one
// stream gave, inflated already.
struct inflating_stream::piece {
    // The offset in the compressed input of its first byte.
    std::uint64_t offset = 0;
    std::vector<char> compressed;
    bool behind_a_member = false;
    // Its start is a guess of where a gzip member begins; nothing of the input follows it.
    bool guessed_start = false;
    // Its end may lie inside a member: a guessed piece, or BGZF blocks, whose sizes are told by a
    // field that may lie where the deflate data ends elsewhere (gzip reads such a file whole).
    // Such a piece that ends inside a member keeps its inflater, to be read on from there.
    bool may_be_read_on = false;
    bool last_of_input = false;
    std::unique_ptr<inflater> engine;
    std::size_t inflated_bound = 0;
    bool inflated = false;
    // Its bytes, and an error met `consumed` bytes into it; or a read of the input that failed.
    inflated_members result;
    int read_error_number = 0;
    std::size_t handed_over = 0;
    // Its part of the room of the pieces in flight.
    std::size_t room = 0;
    // The xz block that it is a piece of.
    std::shared_ptr<xz_block_job> xz_block;

    bool ends_the_stream() const { return !result.error.empty() || read_error_number != 0; }
    // The memory that its storage holds, compressed and inflated.
    std::size_t storage() const { return compressed.capacity() + result.capacity; }
    // Its storage given back to the system.
    void release_storage() {
        std::vector<char>().swap(compressed);
        result.storage.reset();
        result.capacity = 0;
    }

    // A piece not placed yet, its storage kept.
    void reset() {
        compressed.clear();
        behind_a_member = false;
        guessed_start = false;
        may_be_read_on = false;
        last_of_input = false;
        engine.reset();
        inflated_bound = 0;
        inflated = false;
        result.clear();
        read_error_number = 0;
        handed_over = 0;
        room = 0;
        xz_block.reset();
    }
};

struct inflating_stream::xz_block_job {
    // The whole block, its header first, and the check of its stream.
    std::vector<char> compressed;
    int check_kind = 0;
    std::uint64_t inflated_size = 0;
    // Where its stream begins: a fault of the block is told there, as the stream tells it.
    std::uint64_t stream_offset = 0;
    // The room that it takes until it is inflated: its compressed bytes and its decoder.
    std::size_t cost = 0;
    // Its pieces, in order, each at most piece_size bytes inflated.
    std::vector<piece*> parts;
    // The pieces inflated and not handed over yet.
    std::size_t ready = 0;
    bool started = false;
};

inflating_stream::inflating_stream(member_guessing guessing) : guessing_(guessing) {}

inflating_stream::~inflating_stream() {
    {
        std::unique_lock lock(mutex_);
        stop_all(lock);
    }
    if (cutter_.joinable()) cutter_.join();
    for (std::thread& t : inflaters_) t.join();
}

bool inflating_stream::start(compressed_format format, file_descriptor compressed, std::span<const char> read_first,
                             unsigned threads) {
    format_ = format;
    most_threads_ = std::max(threads, 1U);
    room_for_pieces_ = std::clamp(most_threads_ * room_per_thread, least_room_for_pieces, most_room_for_pieces);
    room_for_large_frames_ = std::max(room_for_pieces_, room_for_large_frames_on(most_threads_));
    xz_room_ = std::max(room_for_pieces_, xz_room_of_the_run - most_threads_ * averaging_room_per_thread);
    try {
        std::vector<char> first(read_first.begin(), read_first.end());
        cutter_ = platform::thread_without_ending_signals(
            [this, format, compressed = std::move(compressed), first = std::move(first)]() mutable {
                bool out_of_memory = false;
                try {
                    cut_into_pieces(format, compressed.get(), first);
                } catch (const std::bad_alloc&) {
                    // Told by the reader once the pieces before are read: a piece that tells it
                    // could not be had either.
                    out_of_memory = true;
                }
                const std::lock_guard lock(mutex_);
                cutting_ran_out_of_memory_ = out_of_memory;
                all_cut_ = true;
                piece_done_.notify_all();
                piece_to_inflate_.notify_all();
            });
    } catch (const std::system_error&) {
        errno = EAGAIN;
        return false;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

// The cutting thread's work: the members whose sizes their headers tell, in pieces for the
// inflating threads; the common members of gzip, in pieces cut at their guessed starts; from
// the first member of unknown size on, the rest as one stream, inflated here (for gzip, up to
// the end of a member, where the guessing starts again).
void inflating_stream::cut_into_pieces(compressed_format format, int compressed, std::span<const char> read_first) {
    compressed_input input(compressed, read_first);
    cut_input_into_pieces(format, input);
    const std::span<const char> last = input.last_read();
    const std::lock_guard lock(mutex_);
    bgzf_end_block_missing_ = starts_as_bgzf_ && input.ended() && input.read_error_number() == 0 &&
                              std::string_view(last.data(), last.size()) != bgzf_end_block;
}

void inflating_stream::cut_input_into_pieces(compressed_format format, compressed_input& input) {
    std::unique_ptr<inflater> engine;
    bool behind = cut_whole_members(input, false, engine);
    if (stopped()) return;
    if (format == compressed_format::zstd) {
        cut_zstd_frames(input, behind);
        return;
    }
    // On one thread, blocks inflated apart would only take the memory of more of them.
    if (format == compressed_format::xz && most_threads_ > 1) {
        cut_xz_blocks(input);
        return;
    }
    if (format != compressed_format::gzip) {
        engine = make_inflater(format);
        if (engine != nullptr && behind) engine->start_behind_a_member();
        stream_pieces(input, engine.get(), false);
        return;
    }
    for (;;) {
        if (engine == nullptr) {
            bool all_cut = false;
            engine = cut_at_guessed_member_starts(input, behind, all_cut);
            if (all_cut || stopped()) return;
        }
        if (engine == nullptr) {
            // The next member reaches beyond a guess, or the guesses ended where the input
            // stands: it is read as a stream from its start.
            engine = make_inflater(format);
            if (engine != nullptr && behind) engine->start_behind_a_member();
        }
        if (!stream_pieces(input, engine.get(), true)) return;
        // At the end of a member: BGZF blocks again, where they follow.
        engine.reset();
        behind = cut_whole_members(input, true, engine);
        if (stopped()) return;
    }
}

// The zstd frames from where the input stands: those whose size their headers tell in pieces
// of whole frames, each other one (a frame larger than is held whole, or one that the stream
// must refuse) read as a stream up to its end, in pieces inflated here, and the frames behind
// it cut as before: a large frame costs the room of a piece, and the frames of pzstd behind it
// are still inflated on several threads. The bytes and errors are those of one stream.
void inflating_stream::cut_zstd_frames(compressed_input& input, bool behind_a_member) {
    for (;;) {
        std::unique_ptr<inflater> engine = make_inflater(compressed_format::zstd);
        if (engine != nullptr && behind_a_member) engine->start_behind_a_member();
        if (!stream_pieces(input, engine.get(), true)) return;
        std::unique_ptr<inflater> read_on;
        behind_a_member = cut_whole_members(input, true, read_on);
        if (stopped()) return;
    }
}

// The BGZF blocks or zstd frames that the input begins with, in pieces of whole members; true
// when there were some, or `behind_a_member` (members came before). Where the reader asks for
// the stream to be read on from a piece of BGZF blocks (one whose size lied), its inflater
// comes back in `read_on`, the input standing where that piece's inflating ended.
bool inflating_stream::cut_whole_members(compressed_input& input, bool behind_a_member,
                                         std::unique_ptr<inflater>& read_on) {
    std::unique_ptr<piece> whole;
    const auto hand_on_whole = [&] {
        std::unique_lock lock(mutex_);
        const bool handed = publish(lock, whole);
        if (!handed && !stopping_) read_on = read_on_from_the_front(lock, input, std::move(whole));
        whole.reset();
        return handed;
    };
    for (;;) {
        const member_extent member = extent_of_member(format_, input.held());
        if (member.found == member_extent::kind::need_more) {
            if (!input.read_more()) break;
            continue;
        }
        if (member.found == member_extent::kind::unknown) break;
        if (input.offset() == 0 && format_ == compressed_format::gzip) {
            const std::lock_guard lock(mutex_);
            starts_as_bgzf_ = true;
        }
        if (!whole) {
            whole = spare_piece();
            whole->offset = input.offset();
            whole->behind_a_member = behind_a_member;
            whole->may_be_read_on = format_ == compressed_format::gzip;
        }
        const std::span<const char> bytes = input.held().first(member.compressed_size);
        // A frame of megabytes takes its own size, not twice what the vector had.
        if (whole->compressed.capacity() - whole->compressed.size() < bytes.size())
            whole->compressed.reserve(whole->compressed.size() + std::max(bytes.size(), piece_size / 2));
        whole->compressed.insert(whole->compressed.end(), bytes.begin(), bytes.end());
        whole->inflated_bound += member.inflated_bound;
        input.take(member.compressed_size);
        behind_a_member = true;
        if ((whole->inflated_bound >= piece_size || whole->compressed.size() >= piece_size) && !hand_on_whole())
            return behind_a_member;
    }
    if (whole) hand_on_whole();
    return behind_a_member;
}

// From a member start known to be right, pieces cut at the guessed starts of the members
// behind it, until none is found within the reach of a guess, or the input ends. The pieces
// are then waited for; what comes back is that of wait_for_the_guesses(). Nothing, and no
// piece cut, when the member there reaches beyond a guess: it is inflated as a stream.
std::unique_ptr<inflater> inflating_stream::cut_at_guessed_member_starts(compressed_input& input, bool& behind_a_member,
                                                                         bool& all_cut) {
    constexpr std::size_t header_bytes = 10;
    const std::size_t searched_bytes = guessing_.least_piece + guessing_.reach + header_bytes;
    bool guessed_any = false;
    for (;;) {
        while (input.held().size() < searched_bytes && input.read_more()) {
        }
        const std::span<const char> held = input.held();
        if (input.read_error_number() != 0 || held.empty()) {
            // The input ends behind a member; or the stream tells what is wrong (a read that
            // failed, an input with no member at all), once the pieces before are read. These
            // may still ask for the stream to be read on from one of them.
            if (std::unique_ptr<inflater> engine = wait_for_the_guesses(input)) return engine;
            all_cut = input.held().empty() && input.read_error_number() == 0 && !guessed_any && behind_a_member;
            return nullptr;
        }
        const std::span<const char> searched = held.first(std::min(held.size(), searched_bytes));
        std::size_t cut = possible_member_start(searched, std::min(guessing_.least_piece, held.size()));
        const bool found = cut < searched.size();
        if (!found) {
            if (input.ended()) cut = held.size();
            else if (guessed_any) cut = guessing_.least_piece + guessing_.reach;
            else return wait_for_the_guesses(input);
        }
        std::unique_ptr<piece> next = spare_piece();
        next->offset = input.offset();
        next->behind_a_member = behind_a_member;
        next->guessed_start = true;
        next->may_be_read_on = true;
        next->compressed.assign(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(cut));
        next->last_of_input = input.ended() && cut == held.size();
        input.take(cut);
        guessed_any = true;
        behind_a_member = true;
        {
            std::unique_lock lock(mutex_);
            next->inflated_bound = expected_inflated(cut, guessed_ratio_, guessing_.most_inflated);
            if (!publish(lock, next)) return stopping_ ? nullptr : read_on_from_the_front(lock, input, std::move(next));
        }
        if (!found) return wait_for_the_guesses(input);
    }
}

// Once guessed pieces are cut, up to where the input stands: waits until the reader has taken
// them all, each found to end exactly where the next begins (nothing comes back: the input
// stands at a member start), or until it asks for the stream to be read on from the front
// piece (its inflater comes back).
std::unique_ptr<inflater> inflating_stream::wait_for_the_guesses(compressed_input& input) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopping_ || redo_asked_ || pieces_.empty(); });
    if (stopping_ || !redo_asked_) return nullptr;
    return read_on_from_the_front(lock, input, nullptr);
}

// The reader asks for it: the front piece, whose start was right, ends inside a member, so
// the starts guessed behind it are not known to be right. The pieces behind it are dropped
// (waited for where a thread inflates them), their bytes and those of `in_hand` are given back
// to the input behind what the front piece took of its own, and its inflater comes back, to
// read on from there as one stream.
std::unique_ptr<inflater> inflating_stream::read_on_from_the_front(std::unique_lock<std::mutex>& lock,
                                                                   compressed_input& input,
                                                                   std::unique_ptr<piece> in_hand) {
    const std::size_t taken = std::min(next_to_inflate_, pieces_.size());
    next_to_inflate_ = pieces_.size();
    piece_done_.wait(lock, [&] {
        if (stopping_) return true;
        for (std::size_t k = 1; k < taken; ++k)
            if (!pieces_[k]->inflated) return false;
        return true;
    });
    if (stopping_) return nullptr;
    const piece& front = *pieces_.front();
    std::vector<char> again(front.compressed.begin() + static_cast<std::ptrdiff_t>(front.result.consumed),
                            front.compressed.end());
    for (std::size_t k = 1; k < pieces_.size(); ++k)
        again.insert(again.end(), pieces_[k]->compressed.begin(), pieces_[k]->compressed.end());
    if (in_hand) again.insert(again.end(), in_hand->compressed.begin(), in_hand->compressed.end());
    while (pieces_.size() > 1) {
        bytes_in_flight_ -= pieces_.back()->room;
        keep_spare(std::move(pieces_.back()));
        pieces_.pop_back();
    }
    if (in_hand) keep_spare(std::move(in_hand));
    next_to_inflate_ = pieces_.size();
    input.give_back(again);
    redo_asked_ = false;
    std::unique_ptr<inflater> engine = std::move(redo_engine_);
    piece_done_.notify_all();
    room_.notify_all();
    return engine;
}

// The input read on as one stream by `engine`, in pieces inflated here; `up_to_a_member_end`:
// only until a member ends, once a step has taken something. True when it stopped there; false
// at the end of the stream or its first error, or when the stream is stopped.
bool inflating_stream::stream_pieces(compressed_input& input, inflater* engine, bool up_to_a_member_end,
                                     const xz_block_reader* up_to_a_block_start) {
    bool took_some = false;
    for (;;) {
        std::unique_ptr<piece> next = spare_piece();
        next->offset = input.offset();
        next->inflated = true;
        inflated_members& out = next->result;
        out.room_for(piece_size);
        bool last = false;
        bool at_a_member_end = false;
        if (engine == nullptr) {
            out.error = inflate_errors::no_memory;
            last = true;
        }
        while (!last && !at_a_member_end && out.size < piece_size) {
            if (input.held().empty() && !input.ended()) input.read_more();
            if (input.read_error_number() != 0) {
                next->read_error_number = input.read_error_number();
                last = true;
                break;
            }
            const inflate_step step = engine->inflate(
                input.held(), std::span<char>(out.data() + out.size, piece_size - out.size), input.ended());
            input.take(step.consumed);
            out.consumed += step.consumed;
            out.size += step.produced;
            took_some = took_some || step.consumed > 0;
            if (!step.error.empty()) {
                out.refuse(step.error, *engine);
                last = true;
            } else if (up_to_a_member_end && took_some && engine->at_member_end()) {
                at_a_member_end = true;
            } else if (up_to_a_block_start != nullptr && took_some && up_to_a_block_start->at_block_start()) {
                at_a_member_end = true;
            } else if (step.consumed == 0 && step.produced == 0) {
                if (input.ended()) {
                    if (!input.held().empty() || !engine->at_member_end()) out.refuse(inflate_errors::cut_off, *engine);
                    last = true;
                } else {
                    // The inflater wants more than the few bytes held (the start of a next member).
                    input.read_more();
                }
            }
        }
        std::unique_lock lock(mutex_);
        if (!publish(lock, next) || last) return false;
        if (at_a_member_end) return true;
    }
}

// The streams of xz from the start of the input: each block whose header tells its sizes taken
// out and inflated on a thread of its own, all else (the stream headers, the blocks left to the
// stream, the indexes, the padding) read as the stream, in pieces inflated here.
void inflating_stream::cut_xz_blocks(compressed_input& input) {
    const std::unique_ptr<xz_block_reader> reader = make_xz_block_reader();
    for (;;) {
        if (reader != nullptr && reader->at_block_start()) {
            const xz_cut cut = cut_xz_block(input, *reader);
            if (cut == xz_cut::stopped) return;
            if (cut == xz_cut::taken) continue;
        }
        if (!stream_pieces(input, reader.get(), false, reader.get())) return;
    }
}

inflating_stream::xz_cut inflating_stream::cut_xz_block(compressed_input& input, xz_block_reader& reader) {
    xz_block_extent block = xz_block_at(input.held(), reader.check_kind());
    while (block.found == xz_block_extent::kind::need_more && input.read_more())
        block = xz_block_at(input.held(), reader.check_kind());
    if (block.found != xz_block_extent::kind::sized || block.block_size > largest_xz_block ||
        block.inflated_size > largest_xz_block_inflated)
        return xz_cut::left;
    const auto size = static_cast<std::size_t>(block.block_size);
    while (input.held().size() <= size && input.read_more()) {
    }
    const std::span<const char> held = input.held();
    // Cut off, or followed by nothing (no index): the stream tells what is wrong. A block that
    // the index follows at once, the first of its stream, is all the stream holds.
    const bool alone = reader.taken_of_member() == xz_stream_header_size;
    if (held.size() <= size || (alone && held[size] == 0)) return xz_cut::left;

    const auto job = std::make_shared<xz_block_job>();
    job->compressed.assign(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(size));
    job->check_kind = reader.check_kind();
    job->inflated_size = block.inflated_size;
    job->stream_offset = input.offset() - reader.taken_of_member();
    job->cost = job->compressed.capacity() + static_cast<std::size_t>(block.decoder_memory);
    const std::size_t count = std::max<std::size_t>(1, (block.inflated_size + xz_part_size - 1) / xz_part_size);
    std::vector<std::unique_ptr<piece>> parts;
    parts.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        parts.push_back(std::make_unique<piece>());
        parts.back()->offset = job->stream_offset;
        parts.back()->xz_block = job;
    }
    job->parts.reserve(count);
    reader.skip_block(block.block_size, block.unpadded_size, block.inflated_size);
    input.take(size);
    std::unique_lock lock(mutex_);
    return publish_xz_block(lock, job, parts) ? xz_cut::taken : xz_cut::stopped;
}

bool inflating_stream::publish_xz_block(std::unique_lock<std::mutex>& lock, const std::shared_ptr<xz_block_job>& job,
                                        std::vector<std::unique_ptr<piece>>& parts) {
    // As many blocks at once as leave each about half its inflated bytes of room ahead of the
    // reader: the next block to be read is then nearly inflated as the reader comes to it.
    const std::size_t each = job->cost + static_cast<std::size_t>(job->inflated_size / 2);
    xz_blocks_at_once_ = std::clamp<std::size_t>(xz_room_ / std::max<std::size_t>(each, 1), 1, most_threads_);
    room_.wait(lock, [&] {
        return stopping_ || xz_jobs_.empty() ||
               (xz_jobs_.size() < xz_blocks_at_once_ &&
                xz_room_taken_ + bytes_in_flight_ + spare_bytes_ + job->cost <= xz_room_);
    });
    if (stopping_) return false;
    // Room for them was reserved.
    for (const std::unique_ptr<piece>& part : parts) job->parts.push_back(part.get());
    std::size_t pushed = 0;
    try {
        xz_jobs_.push_back(job.get());
        for (std::unique_ptr<piece>& part : parts) {
            pieces_.push_back(std::move(part));
            ++pushed;
        }
    } catch (const std::bad_alloc&) {
        // No thread saw them: the block is taken back whole, and the stream ends for the lack.
        for (; pushed > 0; --pushed) {
            parts[pushed - 1] = std::move(pieces_.back());
            pieces_.pop_back();
        }
        if (!xz_jobs_.empty() && xz_jobs_.back() == job.get()) xz_jobs_.pop_back();
        throw;
    }
    xz_room_taken_ += job->cost;
    add_an_inflating_thread();
    if (inflaters_.empty()) {
        // No thread to inflate it: it is inflated here.
        job->started = true;
        inflate_xz_block(lock, job);
    } else {
        piece_to_inflate_.notify_one();
    }
    return true;
}

bool inflating_stream::may_inflate_xz_part(const xz_block_job& job) const {
    const auto at = static_cast<std::size_t>(std::find(xz_jobs_.begin(), xz_jobs_.end(), &job) - xz_jobs_.begin());
    // A piece kept takes no more room once it holds the next bytes.
    const std::size_t more = spare_bytes_ >= piece_size ? 0 : piece_size;
    const bool within_room = xz_room_taken_ + bytes_in_flight_ + spare_bytes_ + more <= xz_room_;
    if (at == 0) return within_room || job.ready < xz_pieces_ahead_of_the_reader;
    const std::size_t blocks = std::max(xz_blocks_at_once_, at + 1);
    const std::size_t share = std::max<std::size_t>(1, job.parts.size() * (blocks + 1 - at) / blocks);
    return within_room && job.ready < share;
}

void inflating_stream::inflate_xz_block(std::unique_lock<std::mutex>& lock, std::shared_ptr<xz_block_job> job) {
    std::optional<xz_block_inflater> decoder;
    lock.unlock();
    std::string_view refused;
    try {
        refused = decoder.emplace().start(job->compressed, job->check_kind);
    } catch (const std::bad_alloc&) {
        refused = inflate_errors::no_memory;
    }
    lock.lock();
    for (std::size_t k = 0; k < job->parts.size(); ++k) {
        piece& part = *job->parts[k];
        room_.wait(lock, [&] { return stopping_ || may_inflate_xz_part(*job); });
        if (stopping_) break;
        // The storage of a piece handed over is taken again, as the one stream takes it.
        if (!part.result.storage && !spare_.empty() && spare_.back()->result.capacity >= piece_size) {
            const std::unique_ptr<piece> spare = std::move(spare_.back());
            spare_.pop_back();
            spare_bytes_ -= spare->storage();
            part.result.storage = std::move(spare->result.storage);
            part.result.capacity = spare->result.capacity;
        }
        const bool last = k + 1 == job->parts.size();
        const std::size_t size = last ? static_cast<std::size_t>(job->inflated_size - k * xz_part_size) : xz_part_size;
        lock.unlock();
        try {
            // The last piece has room for a byte more, which the block never fills: its end and
            // its check are read in the same step.
            char* const out = part.result.room_for(piece_size);
            if (refused.empty()) {
                const xz_block_step step = decoder->inflate(std::span<char>(out, last ? size + 1 : size));
                part.result.size = step.produced;
                refused = step.error;
                if (refused.empty() && last && !step.ended) refused = inflate_errors::damaged;
            }
            if (!refused.empty()) part.result.error = refused;
        } catch (const std::bad_alloc&) {
            part.result.clear();
            part.result.error = inflate_errors::no_memory;
            refused = inflate_errors::no_memory;
        }
        lock.lock();
        part.inflated = true;
        bytes_in_flight_ = bytes_in_flight_ - part.room + part.result.capacity;
        part.room = part.result.capacity;
        ++job->ready;
        piece_done_.notify_all();
        if (!refused.empty()) break;
    }
    // The decoder, its dictionary and the compressed bytes go back before another block takes
    // their room.
    lock.unlock();
    decoder.reset();
    std::vector<char>().swap(job->compressed);
    lock.lock();
    xz_jobs_.erase(std::find(xz_jobs_.begin(), xz_jobs_.end(), job.get()));
    xz_room_taken_ -= job->cost;
    room_.notify_all();
}

bool inflating_stream::stopped() {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

void inflating_stream::keep_spare(std::unique_ptr<piece> p) {
    if (p->xz_block) {
        if (p->inflated) --p->xz_block->ready;
        p->xz_block.reset();
        room_.notify_all();
    }
    // The pieces in flight and those kept never hold more than the room of the largest pieces
    // in flight: the storage of a piece beyond that (one that a guess inflated to megabytes,
    // or one of many pieces that a wrong guess dropped at once) goes back to the system.
    // Of xz blocks, whose room the blocks' decoders share, a few are kept, in the room of the
    // blocks too.
    const bool kept = format_ == compressed_format::xz
                          ? spare_bytes_ + p->storage() <= most_spare_xz_pieces * piece_size
                          : bytes_in_flight_ + spare_bytes_ + p->storage() <= room_for_large_frames_;
    if (!kept) p->release_storage();
    const std::size_t storage = p->storage();
    spare_.push_back(std::move(p));
    spare_bytes_ += storage;
}

std::unique_ptr<inflating_stream::piece> inflating_stream::spare_piece() {
    {
        const std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            std::unique_ptr<piece> p = std::move(spare_.back());
            spare_.pop_back();
            spare_bytes_ -= p->storage();
            p->reset();
            return p;
        }
    }
    return std::make_unique<piece>();
}

bool inflating_stream::publish(std::unique_lock<std::mutex>& lock, std::unique_ptr<piece>& p) {
    p->room = p->compressed.capacity() + std::max(p->result.capacity, p->inflated ? piece_size : p->inflated_bound);
    const bool read_on = p->may_be_read_on;
    const bool large_frame = !p->inflated && !read_on && p->inflated_bound >= least_large_frame;
    room_.wait(lock, [&] {
        return stopping_ || (read_on && redo_asked_) || pieces_.empty() ||
               bytes_in_flight_ + p->room <= (large_frame ? room_for_large_frames_ : room_for_pieces_);
    });
    if (stopping_ || (read_on && redo_asked_)) return false;
    if (!p->inflated) add_an_inflating_thread();
    if (!p->inflated && inflaters_.empty()) {
        // No thread to inflate it: it is inflated here.
        lock.unlock();
        inflate_piece(*p);
        lock.lock();
        p->inflated = true;
    }
    bytes_in_flight_ += p->room;
    const bool to_inflate = !p->inflated;
    pieces_.push_back(std::move(p));
    if (to_inflate) piece_to_inflate_.notify_one();
    else piece_done_.notify_all();
    return true;
}

void inflating_stream::add_an_inflating_thread() {
    if (idle_threads_ > 0 || inflaters_.size() >= most_threads_) return;
    try {
        // Room first: a thread made and then not kept would end the process.
        inflaters_.reserve(inflaters_.size() + 1);
        inflaters_.push_back(platform::thread_without_ending_signals([this] { inflate_pieces(); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

// BGZF blocks that are not inflated each at once are read as the gzip members that they are,
// from the start of the piece, as gzip reads them: their deflate data, not the size that the
// header tells, says where each ends.
void inflating_stream::inflate_piece(piece& p) const {
    if (!p.may_be_read_on) {
        inflate_whole_members(format_, p.compressed, p.behind_a_member, p.inflated_bound, p.result);
        return;
    }
    if (!p.guessed_start && inflate_bgzf_blocks_at_once(p.compressed, p.inflated_bound, p.result)) return;
    p.engine = inflate_from_a_member_start(p.compressed, p.behind_a_member, p.last_of_input, p.inflated_bound,
                                           guessing_.most_inflated, p.result);
}

// An inflating thread's work: the pieces of whole members, the first not taken yet first.
void inflating_stream::inflate_pieces() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The pieces of an xz block are inflated by the thread that took its first.
        while (next_to_inflate_ < pieces_.size() &&
               (pieces_[next_to_inflate_]->inflated ||
                (pieces_[next_to_inflate_]->xz_block && pieces_[next_to_inflate_]->xz_block->started)))
            ++next_to_inflate_;
        if (stopping_ || (all_cut_ && next_to_inflate_ >= pieces_.size())) return;
        if (next_to_inflate_ >= pieces_.size()) {
            ++idle_threads_;
            piece_to_inflate_.wait(lock);
            --idle_threads_;
            continue;
        }
        piece& p = *pieces_[next_to_inflate_++];
        if (p.xz_block) {
            p.xz_block->started = true;
            inflate_xz_block(lock, p.xz_block);
            continue;
        }
        lock.unlock();
        try {
            inflate_piece(p);
        } catch (const std::bad_alloc&) {
            p.result.clear();
            p.result.error = inflate_errors::no_memory;
            p.engine.reset();
        }
        lock.lock();
        p.inflated = true;
        // The ratio of the last guessed piece is that expected of the next.
        if (p.guessed_start && p.compressed.size() >= piece_size / 8 && p.result.size > 0)
            guessed_ratio_ = std::max<std::size_t>(16, p.result.size / (p.compressed.size() / 16));
        // Its room is now what it holds: a guessed piece's inflated size was a guess.
        const std::size_t room = p.compressed.capacity() + p.result.capacity;
        bytes_in_flight_ = bytes_in_flight_ - p.room + room;
        p.room = room;
        room_.notify_all();
        piece_done_.notify_all();
    }
}

std::size_t inflating_stream::read_some(char* into, std::size_t count) { return hand_over(into, count); }

bool inflating_stream::front_settled() const {
    return stopping_ || (!pieces_.empty() && pieces_.front()->inflated) || (pieces_.empty() && all_cut_);
}

struct inflating_stream::piece_loan {
    explicit piece_loan(inflating_stream& from) : stream(from) {}
    piece_loan(const piece_loan&) = delete;
    piece_loan& operator=(const piece_loan&) = delete;
    ~piece_loan() {
        if (lent) stream.take_back(lent.release());
    }

    inflating_stream& stream;
    std::unique_ptr<piece> lent;
};

lent_bytes inflating_stream::lend_some() {
    // The hold is had before a piece leaves the stream: a hold that cannot be had once the
    // piece is taken would give it back to the spare ones, its bytes lost to the reader.
    const auto loan = std::make_shared<piece_loan>(*this);
    std::unique_ptr<piece>& lent = loan->lent;
    {
        std::unique_lock lock(mutex_);
        if (ended_) return {};
        piece_done_.wait(lock, [&] { return front_settled(); });
        if (stopping_ || pieces_.empty()) return {};
        const piece& p = *pieces_.front();
        // These are handed over as ever, which tells what comes next.
        if (p.engine != nullptr || redo_asked_ || p.ends_the_stream() || p.handed_over >= p.result.size) return {};
        lent = std::move(pieces_.front());
        pieces_.pop_front();
        if (next_to_inflate_ > 0) --next_to_inflate_;
        // The cutting thread may wait for the reader to take every guessed piece.
        room_.notify_all();
    }
    const std::size_t from = lent->handed_over;
    lent_bytes out;
    out.bytes = std::span<char>(lent->result.data() + from, lent->result.size - from);
    out.room_before = inflated_members::room_before + from;
    out.keep = loan;
    return out;
}

void inflating_stream::take_back(piece* lent) {
    std::unique_ptr<piece> back(lent);
    const std::lock_guard lock(mutex_);
    bytes_in_flight_ -= back->room;
    room_.notify_all();
    try {
        keep_spare(std::move(back));
    } catch (const std::bad_alloc&) {
        // Then it is freed.
    }
}

// The next bytes in file order into `into` (nullptr: dropped); 0 at the end.
std::size_t inflating_stream::hand_over(char* into, std::size_t count) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (ended_ || count == 0) return 0;
        piece_done_.wait(lock, [&] { return front_settled(); });
        if (stopping_ || pieces_.empty()) {
            if (!stopping_ && cutting_ran_out_of_memory_)
                outcome_.error = std::string(format_name(format_)).append(": ").append(inflate_errors::no_memory);
            ended_ = true;
            return 0;
        }
        piece& p = *pieces_.front();
        if (p.engine != nullptr) {
            // Its start was right, as the pieces before ended there, but it ends inside a
            // member: the starts guessed behind it may be wrong, and the stream is read on
            // from here.
            redo_engine_ = std::move(p.engine);
            redo_asked_ = true;
            room_.notify_all();
        }
        if (p.handed_over < p.result.size) {
            const std::size_t handed = std::min(count, p.result.size - p.handed_over);
            // Only this reader touches the piece at the front once it is inflated.
            lock.unlock();
            if (into != nullptr) std::memcpy(into, p.result.data() + p.handed_over, handed);
            lock.lock();
            p.handed_over += handed;
            return handed;
        }
        if (p.ends_the_stream()) {
            outcome_.read_error_number = p.read_error_number;
            if (!p.result.error.empty()) {
                outcome_.error = std::string(format_name(format_)).append(": ").append(p.result.error);
                outcome_.offset = p.offset + p.result.consumed - p.result.member_taken;
            }
            ended_ = true;
            stop_all(lock);
            return 0;
        }
        if (redo_asked_) {
            // The pieces behind it are given back before it goes.
            piece_done_.wait(lock, [&] { return stopping_ || !redo_asked_ || all_cut_; });
            if (redo_asked_ && !stopping_) {
                // The cutting thread ended before it could read on (it had no memory left).
                outcome_.error = std::string(format_name(format_)).append(": ").append(inflate_errors::no_memory);
                outcome_.offset = p.offset + p.result.consumed;
                ended_ = true;
                stop_all(lock);
                return 0;
            }
            continue;
        }
        bytes_in_flight_ -= p.room;
        std::unique_ptr<piece> done = std::move(pieces_.front());
        pieces_.pop_front();
        if (next_to_inflate_ > 0) --next_to_inflate_;
        keep_spare(std::move(done));
        room_.notify_all();
    }
}

const inflating_outcome& inflating_stream::finish() {
    constexpr std::size_t all = SIZE_MAX;
    while (hand_over(nullptr, all) > 0) {
    }
    {
        std::unique_lock lock(mutex_);
        stop_all(lock);
    }
    if (cutter_.joinable()) cutter_.join();
    for (std::thread& t : inflaters_) t.join();
    inflaters_.clear();
    outcome_.bgzf_end_block_missing = !outcome_.failed() && bgzf_end_block_missing_;
    return outcome_;
}

void inflating_stream::stop_all(std::unique_lock<std::mutex>& lock) {
    static_cast<void>(lock);
    stopping_ = true;
    piece_done_.notify_all();
    piece_to_inflate_.notify_all();
    room_.notify_all();
}

}  // namespace stepavg
