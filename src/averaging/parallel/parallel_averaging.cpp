#include "averaging/parallel/parallel_averaging.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "averaging/block_records.hpp"
#include "averaging/one_thread_averaging.hpp"
#include "averaging/parallel/checks_merge.hpp"
#include "averaging/parallel/chunk_reading.hpp"
#include "averaging/parallel/task_threads.hpp"
#include "common/table_constants.hpp"
#include "reading/stream_chunks.hpp"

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

// A stream starts on this many threads (and one that cuts it), and gets the threads that its
// bytes pay for as they come through, as a file of its size would: its size is not known. The
// bytes that it is known to come to at least (a compressed file inflates to more than its size)
// pay for threads from its first chunk on: grown only with the bytes that came through, the
// threads held the rows of a BGZF file back for its first 64 MiB, and the run on all threads
// took 1.04 times as long.
constexpr unsigned first_stream_threads = 1;

// The wrong guesses of the rows before a chunk that are borne; after them the chunks keep their
// rows until those before are known: rows that run over several lines would otherwise have
// every chunk read twice.
constexpr unsigned most_wrong_guesses = 8;

// The chunks in file order, read and summed on the threads, written here one after the other.
//
// A chunk's blocks can be summed only once the rows of the block in progress before it are
// known, and those are known only once every chunk before it is read. As a rule each line holds
// one row, so they are guessed from the line ends of the chunks before, which are counted as
// soon as a chunk's bytes come in, long before its rows are read: the guess for a chunk comes
// in file order, as a rule before its first rows are read, and from then on its blocks are
// summed as its rows are read, on the thread that reads them, and no row but those that finish
// the block in progress is kept. The guess is checked in file order against the rows read; a
// chunk summed for a wrong one is read again, its rows kept, and summed for the rows known.
class chunk_pipeline {
public:
    // `checking`: the chunks are read with the checks of --strict.
    chunk_pipeline(const parallel_input& input, const averaging_layout& layout, const averaging_plan& plan,
                   bool checking)
        : fd_(input.is_stream ? -1 : input.fd), data_start_(input.data_start), layout_(layout), shape_(layout),
          chunk_bytes_(std::max<std::size_t>(1, input.is_stream ? plan.stream_chunk_bytes() : plan.chunk_bytes)),
          guessing_(plan.guess_rows_before), plan_(plan), checking_(checking), made_stream_(input.made != nullptr),
          stream_size_at_least_(input.stream_size_at_least), workers_(plan.threads),
          threads_(input.is_stream ? std::min(plan.threads, first_stream_threads) : plan.threads) {
        if (input.is_stream)
            stream_.emplace(input.stream(), input.read_already, input.data_start, input.stream_goes_on);
    }

    enum class run_end {
        written,        // up to the chunk whose reading ends the parallel part
        out_of_memory,  // a small allocation failed: nothing can be vouched for
        not_started,    // the system started no thread: nothing was read
    };

    // The chunks one after the other, each handed to `write(chunk&)` once it is summed, up to
    // the one whose reading ends the parallel part.
    template <typename Write>
    run_end run(Write write) {
        std::thread cutter;
        try {
            if (threads_.thread_count() == 0) return run_end::not_started;
            if (stream_) cutter = std::thread([this] { cut_stream(); });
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

    // After run(), for the reads of one thread that take over in the middle of a stream: the
    // bytes of it from `offset` on that were read, and whether its descriptor has more.
    std::vector<char> stream_read_from(std::uint64_t offset) const {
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
    bool stream_goes_on() const { return stream_ && stream_->goes_on(); }
    int stream_read_error_number() const { return stream_ ? stream_->read_error_number() : 0; }

private:
    // Under the lock: the summed chunks at the front written, one after the other, until the
    // last or until a task ran out of memory.
    template <typename Write>
    void write_in_order(std::unique_lock<std::mutex>& lock, Write& write) {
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
                const bool last = ends_the_reading(next->ending);
                write(*next);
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

    enum class stage {
        reading,
        read,                // its rows kept, to be summed once the rows before are known
        summed_for_a_guess,  // summed while read, for rows before it that were guessed
        summing,
        summed,
    };
    // A chunk and where the pipeline has got with it.
    struct chunk_in_flight : chunk {
        std::uint64_t number = 0;
        stage progress = stage::reading;
        bool line_ends_counted = false;
        // Read once, its rows are known: the guesses of the chunks behind take them.
        bool rows_known = false;
        // The guesses of the chunks behind it count its line ends, or its rows once known.
        bool in_the_guesses = false;
        bool rows_in_the_guesses = false;
        // The guess of its rows before, from the chunks before it.
        guessed_rows guess;
        // A chunk of a stream whose bytes are read.
        bool stream_read_done = false;

        // A chunk not placed yet, its storage kept.
        void reset() {
            chunk::reset();
            progress = stage::reading;
            line_ends_counted = false;
            rows_known = false;
            in_the_guesses = false;
            rows_in_the_guesses = false;
            guess.reset();
            stream_read_done = false;
        }
    };

    std::size_t chunks_ahead() const {
        const std::size_t of_a_pipe =
            guessing() ? chunks_ahead_per_thread_summing : chunks_ahead_per_thread_keeping_rows;
        const std::size_t per_thread = made_stream_ ? chunks_ahead_per_thread_of_a_made_stream
                                       : stream_    ? of_a_pipe
                                                    : of_a_pipe / file_chunk_scale;
        return per_thread * threads_.thread_count() + 2;
    }

    // The chunks of a file, each read from its share on any thread.
    void start_reading() {
        if (stream_) return;
        while (!all_started_ && chunks_.size() < chunks_ahead()) {
            chunk_in_flight& c = new_chunk();
            c.share_start = data_start_ + c.number * chunk_bytes_;
            c.share_end = c.share_start + chunk_bytes_;
            threads_.add([this, &c](unsigned thread) { read_first_time(c, thread); });
        }
    }

    chunk_in_flight& new_chunk() {
        std::unique_ptr<chunk_in_flight> c = reused_chunk();
        c->number = written_ + chunks_.size();
        chunks_.push_back(std::move(c));
        return *chunks_.back();
    }

    // The chunks of a stream, cut one after the other on a thread of their own as the stream
    // comes in, as far ahead as the chunks of a file are read.
    void cut_stream() {
        std::unique_lock lock(threads_.mutex());
        try {
            cut_stream_chunks(lock);
        } catch (const std::bad_alloc&) {
            if (!lock.owns_lock()) lock.lock();
            out_of_memory_ = true;
            threads_.signal_progress();
        }
    }

    void cut_stream_chunks(std::unique_lock<std::mutex>& lock) {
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

    // The next chunk of the stream into `c`; false when its lines are left to one thread.
    bool next_stream_chunk(chunk_in_flight& c) {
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

    // Under the lock: the threads that the bytes of the stream so far pay for, as long as the
    // system lets them start.
    void add_stream_threads() {
        try {
            const std::uint64_t known = std::max(stream_->offset(), stream_size_at_least_);
            while (threads_.thread_count() < plan_.threads_paid_by(known - data_start_)) threads_.add_thread();
        } catch (const std::system_error&) {
        }
    }

    void read_first_time(chunk_in_flight& c, unsigned thread) {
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

    void read_again(chunk_in_flight& c, unsigned thread) {
        if (cancelled_) return;
        chunk_reader& reader = worker(thread);
        reopen_chunk(c, reader);
        guarded(c, [&] { read_chunk(c, layout_, reader, nullptr); });
        finish_reading(c, thread);
    }

    void finish_reading(chunk_in_flight& c, unsigned thread) {
        std::unique_lock lock(threads_.mutex());
        // As a rule the chunks before are read by now: then its rows are added here and at once,
        // while they are still in this processor's cache.
        if (mark_read(c)) {
            lock.unlock();
            sum(c, thread);
        }
    }

    // Under the lock: the chunk is read; true when it is the caller's to sum.
    bool mark_read(chunk_in_flight& c) {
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

    // Under the lock: takes every chunk whose line ends are counted, in file order, into the
    // guesses of the rows before the chunks behind it.
    void take_into_the_guesses() {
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

    bool guessing() const { return guessing_ && wrong_guesses_ < most_wrong_guesses; }

    // Under the lock: takes the chunks whose rows before them are now known, in file order.
    // Each read with its rows kept is handed out for summing; each summed for a guess is checked,
    // and read again when the guess was wrong. True when `own`, the caller's own chunk, is to be
    // summed: the caller sums that one itself.
    bool start_summing(const chunk_in_flight* own = nullptr) {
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
            rows_before_next_ =
                layout_.blocks.rows_in_block_after(rows_before_next_, static_cast<row_count>(c->rows_read));
            ++to_sum_;
            if (ends_the_reading(c->ending)) {
                summing_ended_ = true;
                all_started_ = true;
            }
        }
        return own_to_sum;
    }

    void sum(chunk_in_flight& c, unsigned thread) {
        guarded(c, [&] { sum_chunk(c, layout_, worker(thread), c.rows_before); });
        const std::lock_guard lock(threads_.mutex());
        mark_summed(c);
    }

    // Under the lock. Only summed chunks at the front let the writing go on. The chunks of a
    // file come in as fast as the threads read them, and the writing step is woken once a few
    // are summed: each wake of a thread that sleeps costs both threads some microseconds.
    void mark_summed(chunk_in_flight& c) {
        c.progress = stage::summed;
        if (stream_ ? &c == chunks_.front().get() : enough_to_write()) threads_.signal_progress();
    }
    bool enough_to_write() const {
        const std::size_t together = std::min(chunks_written_together, chunks_.size());
        for (std::size_t k = 0; k < together; ++k) {
            const chunk_in_flight& c = *chunks_[k];
            if (c.progress != stage::summed) return false;
            if (ends_the_reading(c.ending)) return true;
        }
        return true;
    }

    // A chunk written before, its storage kept with the room that it had grown to.
    std::unique_ptr<chunk_in_flight> reused_chunk() {
        if (spare_.empty()) return std::make_unique<chunk_in_flight>();
        std::unique_ptr<chunk_in_flight> c = std::move(spare_.back());
        spare_.pop_back();
        c->reset();
        return c;
    }

    // The state of a thread, made on the thread that uses it, where its memory then lies.
    chunk_reader& worker(unsigned thread) {
        if (!workers_[thread]) workers_[thread] = std::make_unique<chunk_reader>(fd_, layout_, chunk_bytes_, checking_);
        return *workers_[thread];
    }

    // Without the memory for a chunk, it is left to the reads of one thread.
    template <typename Step>
    static void guarded(chunk& c, Step step) {
        try {
            step();
        } catch (const std::bad_alloc&) {
            c.leave_to_one_thread();
        } catch (const std::length_error&) {
            c.leave_to_one_thread();
        }
    }

    int fd_;
    std::uint64_t data_start_;
    averaging_layout layout_;
    row_shape shape_;
    std::uint64_t chunk_bytes_;
    bool guessing_;
    averaging_plan plan_;
    bool checking_;
    bool made_stream_;
    std::uint64_t stream_size_at_least_;
    // The chunks from the first not written yet, which is chunk number written_.
    std::deque<std::unique_ptr<chunk_in_flight>> chunks_;
    std::uint64_t written_ = 0;
    bool all_started_ = false;
    // The first chunk not in the guesses yet, and the guess of its rows before.
    std::uint64_t guessed_ = 0;
    row_count guessed_rows_before_next_ = 0;
    unsigned wrong_guesses_ = 0;
    // The first chunk whose rows before are not known yet, and those rows before it.
    std::size_t to_sum_ = 0;
    row_count rows_before_next_ = 0;
    bool summing_ended_ = false;
    std::atomic<bool> cancelled_ = false;
    // Under the lock: a small allocation of the writing or the cutting failed.
    bool out_of_memory_ = false;
    std::vector<std::unique_ptr<chunk_in_flight>> spare_;
    std::unique_ptr<chunk_in_flight> last_written_;
    // A stream is cut into chunks on a thread of its own, as long as there is room for them.
    std::optional<stream_chunks> stream_;
    std::condition_variable room_for_chunks_;
    std::vector<std::unique_ptr<chunk_reader>> workers_;
    task_threads threads_;
};

}  // namespace

namespace {

// The writing step: the chunks' blocks joined, in file order, to the block in progress, whose
// sums are in `columns`, and their records written.
class chunk_writer {
public:
    chunk_writer(text_output& result, const averaging_layout& layout, column_accumulators& columns,
                 const averaging_listeners& listeners)
        : result_(result), layout_(layout), shape_(layout), records_(layout), columns_(columns), listeners_(listeners) {
    }

    // Writes `c`; true when the block that its head rows joined was written with them.
    bool write(const chunk& c) {
        const block_rule& rule = layout_.blocks;
        bool head_block_written = false;
        // The rows that finish the block in progress join it here, in their order. By the
        // calendar they may begin a period of their own: the block in progress is then complete.
        if (c.head_rows > 0) {
            if (rule.rows_joining(block_, c.head_rows, [&](std::size_t k) { return c.date_of(k); }) == 0) close();
            columns_.add_rows(c.numbers_of(0, c.head_rows), shape_.columns, shape_.stride);
            rule.join(block_, c.head_rows, c.date_of(c.head_rows - 1));
            if (rule.complete(block_)) {
                close();
                head_block_written = true;
            }
        }
        // Rows behind the head begin another block.
        if ((c.blocks > 0 || c.tail_rows > 0) && !block_.empty()) {
            close();
            head_block_written = c.head_rows > 0;
        }
        result_.write_converted(c.records);
        if (c.blocks > 0) {
            columns_.close_blocks_summed_elsewhere(c.block_sums, c.block_counts);
            columns_.close_extremes_summed_elsewhere(c.block_mins, c.block_maxs);
            for (std::size_t k = 0; k < c.blocks; ++k) block_written();
        }
        if (c.tail_rows > 0) {
            columns_.take_block(c.tail_sums, c.tail_counts);
            columns_.take_extremes(c.tail_mins, c.tail_maxs);
            block_ = {static_cast<row_count>(c.tail_rows), c.tail_last_date};
        }
        return head_block_written;
    }

    // The end of an input that came whole: the block in progress, when the rule writes it, and
    // the closing record.
    void finish() {
        if (layout_.blocks.written_at_end(block_)) close();
        records_.write_closing(result_, columns_);
    }

    const block_position& block() const { return block_; }

private:
    void close() {
        records_.close(result_, block_, columns_);
        block_ = {};
        block_written();
    }
    void block_written() {
        if (listeners_.block_written) listeners_.block_written();
    }

    text_output& result_;
    const averaging_layout& layout_;
    row_shape shape_;
    block_records records_;
    column_accumulators& columns_;
    const averaging_listeners& listeners_;
    block_position block_;
};

}  // namespace

parallel_outcome average_intervals_in_parallel(const parallel_input& input, text_output& result,
                                               const averaging_layout& layout, column_accumulators& columns,
                                               const averaging_listeners& listeners, const averaging_plan& plan) {
    chunk_writer writer(result, layout, columns, listeners);
    chunk_ending ending = chunk_ending::at_the_files_end;
    std::uint64_t resume_at = input.data_start;
    std::optional<checks_merge> checks;
    if (listeners.noticed != nullptr) checks.emplace(*listeners.noticed, layout, input.first_line);
    chunk_pipeline pipeline(input, layout, plan, checks.has_value());
    const auto end = pipeline.run([&](const chunk& c) {
        const bool head_block_written = writer.write(c);
        ending = c.ending;
        resume_at = c.resume_at;
        if (checks) checks->chunk_written(c, head_block_written);
    });
    if (end == chunk_pipeline::run_end::out_of_memory) return {averaging_outcome::out_of_memory_for_reading, 0};
    // Without a thread of its own, all of it is read on this one.
    if (end == chunk_pipeline::run_end::not_started) ending = chunk_ending::inside_a_row;
    // A stream's read that failed ends it as it ends the reads of one thread: after its bytes.
    const int stream_error = pipeline.stream_read_error_number();
    // The reads of one thread go on with the rest, their checks from where those of the chunks
    // stand; the bytes that they get of a stream whose read failed end there, not at its end.
    averaging_listeners rest_listeners = listeners;
    rest_listeners.input_whole = [&] { return stream_error == 0 && listeners.input_came_whole(); };
    const auto take_over = [&](text_input& rest) {
        if (!checks) return average_on_one_thread(rest, result, layout, columns, rest_listeners, writer.block());
        rest.count_lines_from(checks->takeover_line());
        return average_on_one_thread(rest, result, layout, columns, rest_listeners, writer.block(), checks->state());
    };
    if (ending == chunk_ending::inside_a_row) {
        if (!input.is_stream) {
            text_input rest(input.fd, text_input::byte_range{resume_at});
            const averaging_outcome outcome = take_over(rest);
            return {outcome, rest.read_error() ? rest.read_error_number() : 0};
        }
        const std::vector<char> read_already = pipeline.stream_read_from(resume_at);
        text_input rest(pipeline.stream_goes_on() ? block_reader(input.stream(), read_already, resume_at)
                                                  : block_reader(std::span<const char>(read_already), resume_at));
        const averaging_outcome outcome = take_over(rest);
        return {outcome, rest.read_error() ? rest.read_error_number() : stream_error};
    }
    // The records of the end stand for the whole input, as on one thread.
    if (stream_error == 0 && listeners.input_came_whole()) {
        if (checks) checks->input_ended(writer.block());
        writer.finish();
    }
    if (checks) {
        note_rows_left(checks->state(), *listeners.noticed, layout.blocks.rows_per_block(), writer.block().rows,
                       [&] { return checks->end_line(); });
    }
    return {averaging_outcome::completed, stream_error};
}

}  // namespace stepavg
