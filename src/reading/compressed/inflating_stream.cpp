#include "reading/compressed/inflating_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/file_io.hpp"
#include "reading/compressed/member_extent.hpp"
#include "reading/compressed/whole_members.hpp"

namespace stepavg {

namespace {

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

// The compressed input, read in large blocks from where it stands after the bytes read first;
// the bytes not taken yet are held, at their offset in the input.
class compressed_input {
public:
    compressed_input(int fd, std::span<const char> read_first)
        : fd_(fd), bytes_(std::max(read_size, read_first.size())), end_(read_first.size()) {
        if (!read_first.empty()) std::memcpy(bytes_.data(), read_first.data(), read_first.size());
    }

    std::span<const char> held() const { return {bytes_.data() + start_, end_ - start_}; }
    std::uint64_t offset() const { return offset_; }
    void take(std::size_t count) {
        start_ += count;
        offset_ += count;
    }
    bool ended() const { return ended_; }
    int read_error_number() const { return read_error_number_; }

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
        end_ += static_cast<std::size_t>(got);
        return true;
    }

private:
    int fd_;
    std::vector<char> bytes_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
    bool ended_ = false;
    int read_error_number_ = 0;
};

}  // namespace

// A piece of the input: whole members to be inflated on any thread, or bytes that the one
// stream gave, inflated already.
struct inflating_stream::piece {
    // The offset in the compressed input of its first byte.
    std::uint64_t offset = 0;
    std::vector<char> compressed;
    bool behind_a_member = false;
    std::size_t inflated_bound = 0;
    bool inflated = false;
    // Its bytes, and an error met `consumed` bytes into it; or a read of the input that failed.
    inflated_members result;
    int read_error_number = 0;
    std::size_t handed_over = 0;
    // Its part of the room of the pieces in flight.
    std::size_t room = 0;

    bool ends_the_stream() const { return !result.error.empty() || read_error_number != 0; }

    // A piece not placed yet, its storage kept.
    void reset() {
        compressed.clear();
        behind_a_member = false;
        inflated_bound = 0;
        inflated = false;
        result.clear();
        read_error_number = 0;
        handed_over = 0;
        room = 0;
    }
};

inflating_stream::inflating_stream() = default;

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
    most_threads_ = std::max(1U, threads);
    room_for_pieces_ = std::clamp(most_threads_ * room_per_thread, least_room_for_pieces, most_room_for_pieces);
    try {
        std::vector<char> first(read_first.begin(), read_first.end());
        cutter_ = std::thread([this, format, compressed = std::move(compressed), first = std::move(first)]() mutable {
            try {
                cut_into_pieces(format, compressed.get(), first);
            } catch (const std::bad_alloc&) {
                auto failed = std::make_unique<piece>();
                failed->inflated = true;
                failed->result.error = inflate_errors::no_memory;
                std::unique_lock lock(mutex_);
                publish(lock, std::move(failed));
            }
            const std::lock_guard lock(mutex_);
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
// inflating threads; from the first member of unknown size on, the rest as one stream,
// inflated here.
void inflating_stream::cut_into_pieces(compressed_format format, int compressed, std::span<const char> read_first) {
    compressed_input input(compressed, read_first);
    bool behind_a_member = false;
    std::unique_ptr<piece> whole;
    const auto hand_on_whole = [&] {
        std::unique_lock lock(mutex_);
        publish(lock, std::move(whole));
        whole.reset();
        return !stopping_;
    };
    for (;;) {
        const member_extent member = extent_of_member(format, input.held());
        if (member.found == member_extent::kind::need_more) {
            if (!input.read_more()) break;
            continue;
        }
        if (member.found == member_extent::kind::unknown) break;
        if (!whole) {
            whole = spare_piece();
            whole->offset = input.offset();
            whole->behind_a_member = behind_a_member;
        }
        const std::span<const char> bytes = input.held().first(member.compressed_size);
        // A frame of megabytes takes its own size, not twice what the vector had.
        if (whole->compressed.capacity() - whole->compressed.size() < bytes.size())
            whole->compressed.reserve(whole->compressed.size() + std::max(bytes.size(), piece_size / 2));
        whole->compressed.insert(whole->compressed.end(), bytes.begin(), bytes.end());
        whole->inflated_bound += member.inflated_bound;
        input.take(member.compressed_size);
        behind_a_member = true;
        if ((whole->inflated_bound >= piece_size || whole->compressed.size() >= piece_size) && !hand_on_whole()) return;
    }
    if (whole && !hand_on_whole()) return;

    // The rest as one stream.
    const std::unique_ptr<inflater> engine = make_inflater(format);
    if (engine != nullptr && behind_a_member) engine->start_behind_a_member();
    for (;;) {
        std::unique_ptr<piece> next = spare_piece();
        next->offset = input.offset();
        next->inflated = true;
        inflated_members& out = next->result;
        out.room_for(piece_size);
        bool last = false;
        if (engine == nullptr) {
            out.error = inflate_errors::no_memory;
            last = true;
        }
        while (!last && out.size < piece_size) {
            if (input.held().empty() && !input.ended()) input.read_more();
            if (input.read_error_number() != 0) {
                next->read_error_number = input.read_error_number();
                last = true;
                break;
            }
            const inflate_step step = engine->inflate(
                input.held(), std::span<char>(out.bytes.get() + out.size, piece_size - out.size), input.ended());
            input.take(step.consumed);
            out.consumed += step.consumed;
            out.size += step.produced;
            if (!step.error.empty()) {
                out.error = step.error;
                last = true;
            } else if (step.consumed == 0 && step.produced == 0) {
                if (input.ended()) {
                    if (!input.held().empty() || !engine->at_member_end()) out.error = "the stream is cut off";
                    last = true;
                } else {
                    // The inflater wants more than the few bytes held (the start of a next member).
                    input.read_more();
                }
            }
        }
        std::unique_lock lock(mutex_);
        publish(lock, std::move(next));
        if (last || stopping_) return;
    }
}

std::unique_ptr<inflating_stream::piece> inflating_stream::spare_piece() {
    {
        const std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            std::unique_ptr<piece> p = std::move(spare_.back());
            spare_.pop_back();
            p->reset();
            return p;
        }
    }
    return std::make_unique<piece>();
}

void inflating_stream::publish(std::unique_lock<std::mutex>& lock, std::unique_ptr<piece> p) {
    p->room = p->compressed.capacity() + std::max(p->result.capacity, p->inflated ? piece_size : p->inflated_bound);
    room_.wait(lock, [&] { return stopping_ || pieces_.empty() || bytes_in_flight_ + p->room <= room_for_pieces_; });
    if (stopping_) return;
    if (!p->inflated && idle_threads_ == 0 && inflaters_.size() < most_threads_) {
        try {
            inflaters_.emplace_back([this] { inflate_pieces(); });
        } catch (const std::system_error&) {
        }
    }
    if (!p->inflated && inflaters_.empty()) {
        // No thread to inflate it: it is inflated here.
        lock.unlock();
        inflate_whole_members(format_, p->compressed, p->behind_a_member, p->inflated_bound, p->result);
        lock.lock();
        p->inflated = true;
    }
    bytes_in_flight_ += p->room;
    const bool to_inflate = !p->inflated;
    pieces_.push_back(std::move(p));
    if (to_inflate) piece_to_inflate_.notify_one();
    else piece_done_.notify_all();
}

// An inflating thread's work: the pieces of whole members, the first not taken yet first.
void inflating_stream::inflate_pieces() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (next_to_inflate_ < pieces_.size() && pieces_[next_to_inflate_]->inflated) ++next_to_inflate_;
        if (stopping_ || (all_cut_ && next_to_inflate_ >= pieces_.size())) return;
        if (next_to_inflate_ >= pieces_.size()) {
            ++idle_threads_;
            piece_to_inflate_.wait(lock);
            --idle_threads_;
            continue;
        }
        piece& p = *pieces_[next_to_inflate_++];
        lock.unlock();
        try {
            inflate_whole_members(format_, p.compressed, p.behind_a_member, p.inflated_bound, p.result);
        } catch (const std::bad_alloc&) {
            p.result.clear();
            p.result.error = inflate_errors::no_memory;
        }
        // The compressed bytes of a large frame are not kept: the room of the pieces in flight
        // goes to the bytes inflated ahead.
        std::size_t freed = 0;
        if (p.compressed.capacity() > piece_size) {
            freed = p.compressed.capacity();
            std::vector<char>().swap(p.compressed);
        }
        lock.lock();
        p.inflated = true;
        p.room -= freed;
        bytes_in_flight_ -= freed;
        room_.notify_all();
        piece_done_.notify_all();
    }
}

std::size_t inflating_stream::read_some(char* into, std::size_t count) { return hand_over(into, count); }

// The next bytes in file order into `into` (nullptr: dropped); 0 at the end.
std::size_t inflating_stream::hand_over(char* into, std::size_t count) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (ended_ || count == 0) return 0;
        piece_done_.wait(lock, [&] {
            return stopping_ || (!pieces_.empty() && pieces_.front()->inflated) || (pieces_.empty() && all_cut_);
        });
        if (stopping_ || pieces_.empty()) {
            ended_ = true;
            return 0;
        }
        piece& p = *pieces_.front();
        if (p.handed_over < p.result.size) {
            const std::size_t handed = std::min(count, p.result.size - p.handed_over);
            // Only this reader touches the piece at the front once it is inflated.
            lock.unlock();
            if (into != nullptr) std::memcpy(into, p.result.bytes.get() + p.handed_over, handed);
            lock.lock();
            p.handed_over += handed;
            return handed;
        }
        if (p.ends_the_stream()) {
            outcome_.read_error_number = p.read_error_number;
            if (!p.result.error.empty()) {
                outcome_.error = std::string(format_name(format_)).append(": ").append(p.result.error);
                outcome_.offset = p.offset + p.result.consumed;
            }
            ended_ = true;
            stop_all(lock);
            return 0;
        }
        bytes_in_flight_ -= p.room;
        std::unique_ptr<piece> done = std::move(pieces_.front());
        pieces_.pop_front();
        if (next_to_inflate_ > 0) --next_to_inflate_;
        spare_.push_back(std::move(done));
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
