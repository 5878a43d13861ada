#include "averaging/parallel/chunk_pipeline.hpp"

#include <algorithm>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/process_signals.hpp"

namespace stepavg {

namespace {

// Chunks read or summed ahead of the one being written, per thread: the more, the less a
// thread that the system holds up for a while holds up the others. While the blocks are summed
// as the chunks are read, a chunk keeps little; without, it keeps all its rows.
constexpr std::size_t chunks_ahead_per_thread_summing = 8;
constexpr std::size_t chunks_ahead_per_thread_keeping_rows = 4;
// A stream that this process makes (a compressed in-file inflated) holds bytes ahead of its
// own, in the memory of the run: its chunks need not.
constexpr std::size_t chunks_ahead_per_thread_of_a_made_stream = 1;
// Its bytes come as fast as the threads inflate them, and the cutting of each chunk takes the
// pipeline's lock: larger chunks take it less often.
constexpr std::size_t made_stream_chunk_factor = 4;
// The chunks of a file are larger than those of a stream: the same bytes are ahead in fewer of
// them (and no more memory is kept).
constexpr std::size_t file_chunk_scale = averaging_plan{}.chunk_bytes / averaging_plan::most_stream_chunk_bytes;
static_assert(file_chunk_scale * averaging_plan::most_stream_chunk_bytes == averaging_plan{}.chunk_bytes &&
              chunks_ahead_per_thread_keeping_rows % file_chunk_scale == 0);

// The summed chunks of a file at the front that wake the writing step: as a rule the chunks
// are summed in file order, a few microseconds apart.
constexpr std::size_t chunks_written_together = 4;

// The wrong guesses of the rows before a chunk that are borne; after them the chunks keep their
// rows until those before are known: rows that run over several lines would otherwise have
// every chunk read twice.
constexpr unsigned most_wrong_guesses = 8;

// Without the memory for a chunk, it is left to the reads of one thread.
template <typename Step>
void guarded(chunk& c, Step step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        c.leave_to_one_thread();
    } catch (const std::length_error&) {
        c.leave_to_one_thread();
    }
}

}  // namespace

chunk_pipeline::chunk_pipeline(const parallel_input& input, const averaging_layout& layout, const averaging_plan& plan,
                               bool checking)
    : fd_(input.source.is_stream() ? -1 : input.source.fd), data_start_(input.data_start), layout_(layout),
      shape_(layout),
      chunk_bytes_(std::max<std::size_t>(1, input.source.is_stream() ? plan.stream_chunk_bytes() : plan.chunk_bytes)),
      guessing_(plan.guess_rows_before), plan_(plan), checking_(checking), made_stream_(input.source.made != nullptr),
      stream_size_at_least_(input.source.stream_size_at_least), workers_(plan.threads),
      threads_(input.source.is_stream() ? std::min(plan.threads, averaging_plan::first_stream_threads) : plan.threads) {
    if (input.source.is_stream())
        stream_.emplace(input.source, input.read_already, input.data_start, input.stream_goes_on);
}

chunk_pipeline::run_end chunk_pipeline::run(const std::function<bool(const chunk&)>& write) {
    std::thread cutter;
    try {
        if (threads_.thread_count() == 0) return run_end::not_started;
        if (stream_) cutter = platform::thread_without_ending_signals([this] { cut_stream(); });
    } catch (const std::system_error&) {
        return run_end::not_started;
    }
    std::unique_lock lock(threads_.mutex());
    try {
        write_in_order(lock, write);
    } catch (const std::bad_alloc&) {
        if (!lock.owns_lock()) lock.lock();
        out_of_memory_ = true;
    }
    // The chunks read ahead beyond the last are not needed; their tasks end first, and none
    // of them waits for a guess.
    cancelled_ = true;
    room_for_chunks_.notify_all();
    // A chunk of the stream being cut is waited for: the reads of one thread may need its
    // bytes.
    if (cutter.joinable()) {
        lock.unlock();
        cutter.join();
        lock.lock();
    }
    for (const std::unique_ptr<chunk_in_flight>& c : chunks_) {
        if (c->guess.peek() == guessed_rows::pending) c->guess.publish(guessed_rows::none);
    }
    threads_.wait_until_idle(lock);
    return out_of_memory_ || threads_.out_of_memory() ? run_end::out_of_memory : run_end::written;
}

std::vector<char> chunk_pipeline::stream_read_from(std::uint64_t offset) const {
    std::vector<char> bytes;
    if (!stream_) return bytes;
    const auto append = [&](const chunk& c) {
        const std::span<const char> held = c.bytes;
        const std::uint64_t skipped = std::min<std::uint64_t>(held.size(), offset - std::min(offset, c.first));
        bytes.insert(bytes.end(), held.begin() + static_cast<std::ptrdiff_t>(skipped), held.end());
    };
    if (last_written_) append(*last_written_);
    for (const std::unique_ptr<chunk_in_flight>& c : chunks_) {
        if (c->stream_read_done) append(*c);
    }
    const std::vector<char> unchunked = stream_->unchunked();
    bytes.insert(bytes.end(), unchunked.begin(), unchunked.end());
    return bytes;
}

void chunk_pipeline::write_in_order(std::unique_lock<std::mutex>& lock,
                                    const std::function<bool(const chunk&)>& write) {
    while (!out_of_memory_ && !threads_.out_of_memory()) {
        start_reading();
        start_summing();
        if (!chunks_.empty() && chunks_.front()->progress == stage::summed) {
            std::unique_ptr<chunk_in_flight> next = std::move(chunks_.front());
            chunks_.pop_front();
            ++written_;
            --to_sum_;
            room_for_chunks_.notify_one();
            lock.unlock();
            const bool go_on = write(*next);
            const bool last = ends_the_reading(next->ending) || !go_on;
            // Bytes that the stream lent go back to it as soon as they are written; those of
            // the last may be read on by one thread.
            if (!last) next->bytes.clear();
            lock.lock();
            if (last) {
                last_written_ = std::move(next);
                return;
            }
            spare_.push_back(std::move(next));
            continue;
        }
        threads_.wait_for_progress(lock);
    }
}

std::size_t chunk_pipeline::chunks_ahead() const {
    const std::size_t of_a_pipe = guessing() ? chunks_ahead_per_thread_summing : chunks_ahead_per_thread_keeping_rows;
    const std::size_t per_thread = made_stream_ ? chunks_ahead_per_thread_of_a_made_stream
                                   : stream_    ? of_a_pipe
                                                : of_a_pipe / file_chunk_scale;
    return per_thread * threads_.thread_count() + 2;
}

void chunk_pipeline::start_reading() {
    if (stream_) return;
    while (!all_started_ && chunks_.size() < chunks_ahead()) {
        chunk_in_flight& c = new_chunk();
        c.share_start = data_start_ + c.number * chunk_bytes_;
        c.share_end = c.share_start + chunk_bytes_;
        threads_.add([this, &c](unsigned thread) { read_first_time(c, thread); });
    }
}

chunk_pipeline::chunk_in_flight& chunk_pipeline::new_chunk() {
    std::unique_ptr<chunk_in_flight> c = reused_chunk();
    c->number = written_ + chunks_.size();
    chunks_.push_back(std::move(c));
    return *chunks_.back();
}

void chunk_pipeline::cut_stream() {
    std::unique_lock lock(threads_.mutex());
    try {
        cut_stream_chunks(lock);
    } catch (const std::bad_alloc&) {
        if (!lock.owns_lock()) lock.lock();
        out_of_memory_ = true;
        threads_.signal_progress();
    }
}

void chunk_pipeline::cut_stream_chunks(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        room_for_chunks_.wait(lock, [&] { return cancelled_ || chunks_.size() < chunks_ahead(); });
        if (cancelled_ || all_started_) return;
        chunk_in_flight& c = new_chunk();
        c.from_stream = true;
        lock.unlock();
        const bool whole_lines = next_stream_chunk(c);
        lock.lock();
        c.stream_read_done = true;
        if (stream_->ended() || !whole_lines) all_started_ = true;
        add_stream_threads();
        if (whole_lines) {
            threads_.add([this, &c](unsigned thread) { read_first_time(c, thread); });
            continue;
        }
        // A line of megabytes (or no memory for it): the reads of one thread take it on, in
        // bounded memory.
        c.leave_to_one_thread();
        c.line_ends_counted = true;
        take_into_the_guesses();
        if (mark_read(c)) threads_.add([this, &c](unsigned thread) { sum(c, thread); }, true);
    }
}

bool chunk_pipeline::next_stream_chunk(chunk_in_flight& c) {
    c.first = stream_->offset();
    bool whole_lines = false;
    try {
        whole_lines =
            stream_->next(c.bytes, c.first, made_stream_ ? made_stream_chunk_factor * chunk_bytes_ : chunk_bytes_);
    } catch (const std::bad_alloc&) {
        // The bytes read so far are held by the chunk or the stream, and go on from there.
    } catch (const std::length_error&) {
    }
    c.end = stream_->ended() ? no_offset : c.first + c.bytes.size();
    return whole_lines;
}

void chunk_pipeline::add_stream_threads() {
    try {
        const std::uint64_t known = std::max(stream_->offset(), stream_size_at_least_);
        while (threads_.thread_count() < plan_.threads_paid_by(known - data_start_)) threads_.add_thread();
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
        // The threads that run read the stream.
    }
}

void chunk_pipeline::read_first_time(chunk_in_flight& c, unsigned thread) {
    if (cancelled_) return;
    chunk_reader& reader = worker(thread);
    if (c.from_stream) open_stream_chunk(c, reader);
    else open_chunk(c, c.number == 0, reader);
    {
        const std::lock_guard lock(threads_.mutex());
        c.line_ends_counted = true;
        take_into_the_guesses();
    }
    // As a rule the chunks before were taken up first and are counted by now, or a few
    // microseconds later, while this one's first rows are read.
    guarded(c, [&] { read_chunk(c, layout_, reader, &c.guess); });
    finish_reading(c, thread);
}

void chunk_pipeline::read_again(chunk_in_flight& c, unsigned thread) {
    if (cancelled_) return;
    chunk_reader& reader = worker(thread);
    reopen_chunk(c, reader);
    guarded(c, [&] { read_chunk(c, layout_, reader, nullptr); });
    finish_reading(c, thread);
}

void chunk_pipeline::finish_reading(chunk_in_flight& c, unsigned thread) {
    std::unique_lock lock(threads_.mutex());
    // As a rule the chunks before are read by now: then its rows are added here and at once,
    // while they are still in this processor's cache.
    if (mark_read(c)) {
        lock.unlock();
        sum(c, thread);
    }
}

bool chunk_pipeline::mark_read(chunk_in_flight& c) {
    c.rows_known = true;
    // A guess that counted the chunk's line ends takes its rows instead from now on.
    if (c.in_the_guesses && !c.rows_in_the_guesses) {
        guessed_rows_before_next_ = layout_.blocks.rows_in_block_after(
            guessed_rows_before_next_, static_cast<row_count>(c.rows_read) - c.line_ends);
        c.rows_in_the_guesses = true;
    }
    c.progress = c.summed_while_read ? stage::summed_for_a_guess : stage::read;
    return start_summing(&c);
}

void chunk_pipeline::take_into_the_guesses() {
    while (guessed_ < written_ + chunks_.size()) {
        chunk_in_flight& next = *chunks_[static_cast<std::size_t>(guessed_ - written_)];
        if (!next.line_ends_counted) break;
        next.guess.publish(guessing() ? guessed_rows_before_next_ : guessed_rows::none);
        const row_count rows = next.rows_known ? static_cast<row_count>(next.rows_read) : next.line_ends;
        guessed_rows_before_next_ = layout_.blocks.rows_in_block_after(guessed_rows_before_next_, rows);
        next.in_the_guesses = true;
        next.rows_in_the_guesses = next.rows_known;
        ++guessed_;
    }
}

bool chunk_pipeline::start_summing(const chunk_in_flight* own) {
    bool own_to_sum = false;
    while (to_sum_ < chunks_.size() && !summing_ended_) {
        chunk_in_flight* const c = chunks_[to_sum_].get();
        if (c->progress == stage::summed_for_a_guess) {
            if (c->rows_before != rows_before_next_) {
                ++wrong_guesses_;
                c->progress = stage::reading;
                threads_.add([this, c](unsigned thread) { read_again(*c, thread); }, true);
                break;
            }
            mark_summed(*c);
        } else if (c->progress == stage::read) {
            c->progress = stage::summing;
            c->rows_before = rows_before_next_;
            if (c == own) own_to_sum = true;
            else threads_.add([this, c](unsigned thread) { sum(*c, thread); }, true);
        } else {
            break;
        }
        rows_before_next_ = layout_.blocks.rows_in_block_after(rows_before_next_, static_cast<row_count>(c->rows_read));
        ++to_sum_;
        if (ends_the_reading(c->ending)) {
            summing_ended_ = true;
            all_started_ = true;
        }
    }
    return own_to_sum;
}

void chunk_pipeline::sum(chunk_in_flight& c, unsigned thread) {
    guarded(c, [&] { sum_chunk(c, layout_, worker(thread), c.rows_before); });
    const std::lock_guard lock(threads_.mutex());
    mark_summed(c);
}

void chunk_pipeline::mark_summed(chunk_in_flight& c) {
    c.progress = stage::summed;
    if (stream_ ? &c == chunks_.front().get() : enough_to_write()) threads_.signal_progress();
}

bool chunk_pipeline::enough_to_write() const {
    const std::size_t together = std::min(chunks_written_together, chunks_.size());
    for (std::size_t k = 0; k < together; ++k) {
        const chunk_in_flight& c = *chunks_[k];
        if (c.progress != stage::summed) return false;
        if (ends_the_reading(c.ending)) return true;
    }
    return true;
}

std::unique_ptr<chunk_pipeline::chunk_in_flight> chunk_pipeline::reused_chunk() {
    if (spare_.empty()) return std::make_unique<chunk_in_flight>();
    std::unique_ptr<chunk_in_flight> c = std::move(spare_.back());
    spare_.pop_back();
    c->reset();
    return c;
}

chunk_reader& chunk_pipeline::worker(unsigned thread) {
    if (!workers_[thread]) workers_[thread] = std::make_unique<chunk_reader>(fd_, layout_, chunk_bytes_, checking_);
    return *workers_[thread];
}

bool chunk_pipeline::guessing() const { return guessing_ && wrong_guesses_ < most_wrong_guesses; }

}  // namespace stepavg
