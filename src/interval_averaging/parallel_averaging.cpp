#include "interval_averaging/parallel_averaging.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>
#include <new>
#include <stdexcept>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/record_batch.hpp"
#include "common/table_constants.hpp"
#include "common/text_input.hpp"
#include "interval_averaging/result_writer.hpp"
#include "interval_averaging/row_reads.hpp"
#include "platform/file_io.hpp"

namespace stepavg {

namespace {

constexpr std::uint64_t no_offset = UINT64_MAX;
// One read of short records takes about this many fields, as on one thread.
constexpr std::size_t fields_per_read = 1024;
// Chunks read or summed ahead of the one being written, per thread.
constexpr std::size_t chunks_ahead_per_thread = 4;

// The first line start at or behind `offset`: the byte behind the first line feed from
// offset - 1 on. No offset when the file ends first.
std::uint64_t line_start_from(int fd, std::uint64_t offset) {
    // As a rule a line ends within a few hundred bytes.
    char window[512];
    for (std::uint64_t at = offset - 1;;) {
        const std::ptrdiff_t got = platform::read_some_at(fd, window, sizeof window, at);
        if (got <= 0) return no_offset;
        if (const void* line_feed = std::memchr(window, '\n', static_cast<std::size_t>(got)))
            return at + static_cast<std::uint64_t>(static_cast<const char*>(line_feed) - window) + 1;
        at += static_cast<std::uint64_t>(got);
    }
}

// How the reading of a chunk ended.
enum class chunk_ending {
    at_its_end,           // after the line end of its last row: the next chunk starts a row
    at_the_files_end,     // it was the last chunk
    beyond_the_files_end, // it starts behind the last line: nothing to read
    at_end_of_file_byte,  // a byte 0x1A ends the input there
    inside_a_row,         // a row runs on past its end, stops at a text, or a read failed
};

struct chunk {
    // The chunk's share of the file; it reads from the first line that starts in it.
    std::uint64_t share_start = 0;
    std::uint64_t share_end = 0;
    std::uint64_t first = no_offset;

    // Read on a worker: the rows, each its date and its values as doubles, one after the other,
    // read straight into the batch that holds them.
    std::unique_ptr<record_batch> rows;
    chunk_ending ending = chunk_ending::at_its_end;
    // With inside_a_row: the start of the row at which the reads of one thread take over.
    std::uint64_t resume_at = 0;

    // Summed on a worker, once the rows before the chunk are known: the first rows finish the
    // block in progress before the chunk, every block complete inside it is written into
    // `records`, and the rows behind the last of them begin the next block.
    std::int64_t rows_in_block_before = 0;
    std::size_t head_rows = 0;
    std::string records;
    std::size_t blocks = 0;
    std::vector<double> block_sums;
    std::vector<std::int64_t> block_counts;
    std::size_t tail_rows = 0;
    std::vector<double> tail_sums;
    std::vector<std::int64_t> tail_counts;

    enum class stage { reading, read, summing, summed } progress = stage::reading;

    std::size_t row_count() const { return rows ? rows->kept() : 0; }
};

struct row_shape {
    std::size_t columns;
    std::size_t stride;  // the date and the values of a row

    std::span<const double> numbers_of(const chunk& c, std::size_t first, std::size_t count) const {
        return c.rows->numbers_from(first, count);
    }
    row_date date_of(const chunk& c, std::size_t row) const { return date_from_fields(c.rows->integers_of(row)); }
};

// What a thread keeps from chunk to chunk: buffers made once, and the memory they touched.
struct alignas(64) worker_state {
    worker_state(int fd, const row_shape& shape) : input(fd, text_input::byte_range{0, 0}) { sums.start(shape.columns); }
    text_input input;
    column_accumulators sums;
};

row_outcome read_numbers(text_input& input, double* into, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        if (const read_status status = input.read_number(into[k]); status != read_status::stored)
            return outcome_of(status, false);
    }
    return row_outcome::read;
}

// Room for the rows of a chunk's share: every field takes a character and a separator at least.
std::size_t row_room_of(std::uint64_t chunk_bytes, const row_shape& shape) {
    return static_cast<std::size_t>(chunk_bytes / (2 * shape.stride)) + 2;
}

// Reads the rows of the chunk's share of the file, from the first line that starts in it to
// the first line that starts in the next one, as one thread would read them from there.
void read_chunk(int fd, chunk& c, const row_shape& shape, bool first_chunk, worker_state& worker,
                std::uint64_t chunk_bytes) {
    c.first = first_chunk ? c.share_start : line_start_from(fd, c.share_start);
    const std::uint64_t first = c.first;
    const std::uint64_t end = line_start_from(fd, c.share_end);
    if (first == no_offset) {
        c.ending = chunk_ending::beyond_the_files_end;
        return;
    }
    if (!c.rows) {
        c.rows = std::make_unique<record_batch>(date_field_count, shape.columns, row_room_of(chunk_bytes, shape),
                                                std::max<std::size_t>(1, fields_per_read / shape.stride));
    }
    record_batch& rows = *c.rows;
    text_input& input = worker.input;
    input.read_range({first, end});
    for (;;) {
        const std::uint64_t row_start = input.offset_of_cursor();
        // A share whose lines hold more rows than its bytes allow for regular rows (a line of
        // megabytes, read in pieces) is left to one thread, which reads it in bounded memory.
        if (rows.full()) {
            c.ending = chunk_ending::inside_a_row;
            c.resume_at = row_start;
            return;
        }
        if (const std::size_t read = input.read_short_records(rows); read > 0) {
            rows.keep(read);
            continue;
        }
        const std::span<double> row = rows.fields();
        row_date date;
        row_outcome outcome = read_date(input, date);
        if (outcome == row_outcome::read) outcome = read_numbers(input, row.data() + date_field_count, shape.columns);
        if (outcome == row_outcome::ended_before_row && !input.read_error()) {
            c.ending = input.met_end_of_file_byte() ? chunk_ending::at_end_of_file_byte
                       : end == no_offset          ? chunk_ending::at_the_files_end
                                                   : chunk_ending::at_its_end;
            return;
        }
        if (outcome != row_outcome::read || input.read_error()) {
            c.ending = chunk_ending::inside_a_row;
            c.resume_at = row_start;
            // After a failed read the rows before it are in doubt too: all of the chunk is left
            // to the reads of one thread, which meet the failure where it lies.
            if (input.read_error()) {
                c.resume_at = first;
                rows.clear();
            }
            return;
        }
        input.discard_line();
        store_date_fields(date, row);
        rows.keep(1);
    }
}

// Adds up the blocks that lie inside the chunk and writes their records.
void sum_chunk(chunk& c, const row_shape& shape, const averaging_layout& layout, worker_state& worker) {
    const auto interval = static_cast<std::size_t>(layout.interval_count);
    const std::size_t rows = c.row_count();
    const auto rows_to_block_end =
        c.rows_in_block_before == 0 ? 0 : interval - static_cast<std::size_t>(c.rows_in_block_before);
    c.head_rows = std::min(rows, rows_to_block_end);
    c.blocks = (rows - c.head_rows) / interval;
    c.block_sums.resize(c.blocks * shape.columns);
    c.block_counts.resize(c.blocks * shape.columns);
    column_accumulators& sums = worker.sums;
    // A small buffer: it is made for every chunk, and flushes into the chunk's text as it fills.
    text_output records(c.records, std::size_t{4} << 10);
    for (std::size_t block = 0; block < c.blocks; ++block) {
        const std::size_t first = c.head_rows + block * interval;
        sums.add_rows(shape.numbers_of(c, first, interval), shape.columns, shape.stride);
        write_interval_record(records, shape.date_of(c, first + interval - 1), sums, layout.data_column_count);
        sums.hand_over_block(c.block_sums.data() + block * shape.columns, c.block_counts.data() + block * shape.columns);
    }
    const std::size_t row = c.head_rows + c.blocks * interval;
    if (row < rows) {
        c.tail_rows = rows - row;
        sums.add_rows(shape.numbers_of(c, row, c.tail_rows), shape.columns, shape.stride);
        c.tail_sums.resize(shape.columns);
        c.tail_counts.resize(shape.columns);
        sums.hand_over_block(c.tail_sums.data(), c.tail_counts.data());
    }
    records.flush();
}

// Worker threads that run tasks in the order given.
class task_threads {
public:
    explicit task_threads(unsigned count) {
        for (unsigned k = 0; k < count; ++k) threads_.emplace_back([this, k] { work(k); });
    }
    task_threads(const task_threads&) = delete;
    task_threads& operator=(const task_threads&) = delete;
    ~task_threads() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        more_work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    // The lock that guards the tasks guards the state that they report on, too.
    std::mutex& mutex() { return mutex_; }
    // Called under the lock; `task(thread number)` runs without it, and progress is signalled
    // when it is done.
    void add(std::function<void(unsigned)> task) {
        tasks_.push_back(std::move(task));
        ++unfinished_;
        more_work_.notify_one();
    }
    void wait_for_progress(std::unique_lock<std::mutex>& lock) { progress_.wait(lock); }
    // Called under the lock: wakes the one who waits for progress.
    void signal_progress() { progress_.notify_all(); }
    void wait_until_idle(std::unique_lock<std::mutex>& lock) {
        progress_.wait(lock, [this] { return unfinished_ == 0; });
    }

private:
    void work(unsigned thread) {
        std::unique_lock lock(mutex_);
        for (;;) {
            more_work_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            std::function<void(unsigned)> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task(thread);
            lock.lock();
            if (--unfinished_ == 0) progress_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable more_work_;
    std::condition_variable progress_;
    std::deque<std::function<void(unsigned)>> tasks_;
    std::size_t unfinished_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

bool ends_the_reading(chunk_ending ending) { return ending != chunk_ending::at_its_end; }

// The chunks in file order, read and summed on the threads, written here one after the other.
class chunk_pipeline {
public:
    chunk_pipeline(int fd, std::uint64_t data_start, const averaging_layout& layout, const parallel_plan& plan)
        : fd_(fd), data_start_(data_start), layout_(layout),
          shape_{static_cast<std::size_t>(layout.data_column_count),
                 date_field_count + static_cast<std::size_t>(layout.data_column_count)},
          chunk_bytes_(std::max<std::size_t>(1, plan.chunk_bytes)),
          window_(chunks_ahead_per_thread * plan.threads + 2), workers_(plan.threads), threads_(plan.threads) {}

    // The chunks one after the other, each handed to `write(chunk&)` once it is summed, up to
    // the one whose reading ends the parallel part.
    template <typename Write>
    void run(Write write) {
        std::unique_lock lock(threads_.mutex());
        for (;;) {
            start_reading(lock);
            start_summing();
            if (!chunks_.empty() && chunks_.front()->progress == chunk::stage::summed) {
                std::unique_ptr<chunk> next = std::move(chunks_.front());
                chunks_.pop_front();
                --to_sum_;
                lock.unlock();
                const bool last = ends_the_reading(next->ending);
                write(*next);
                lock.lock();
                if (last) break;
                spare_.push_back(std::move(next));
                continue;
            }
            threads_.wait_for_progress(lock);
        }
        // The chunks read ahead beyond the last are not needed; their tasks end first.
        cancelled_ = true;
        threads_.wait_until_idle(lock);
    }

private:
    void start_reading(std::unique_lock<std::mutex>&) {
        while (!all_started_ && chunks_.size() < window_) {
            std::unique_ptr<chunk> c = reused_chunk();
            c->share_start = data_start_ + started_ * chunk_bytes_;
            c->share_end = c->share_start + chunk_bytes_;
            const bool first_chunk = started_ == 0;
            ++started_;
            chunk* const reading = c.get();
            chunks_.push_back(std::move(c));
            threads_.add([this, reading, first_chunk](unsigned thread) {
                if (cancelled_) return;
                guarded(*reading, [&] { read_chunk(fd_, *reading, shape_, first_chunk, worker(thread), chunk_bytes_); });
                std::unique_lock progress_lock(threads_.mutex());
                reading->progress = chunk::stage::read;
                // As a rule the chunks before are read by now: then its rows are added here and
                // at once, while they are still in this processor's cache.
                if (start_summing(reading)) {
                    progress_lock.unlock();
                    sum(*reading, thread);
                }
            });
        }
    }

    // Hands out the summing of each chunk whose rows before it are all known, in file order;
    // true when `own`, the caller's own chunk, is among them: the caller sums that one itself.
    bool start_summing(const chunk* own = nullptr) {
        bool own_to_sum = false;
        while (to_sum_ < chunks_.size() && !summing_ended_ && chunks_[to_sum_]->progress == chunk::stage::read) {
            chunk* const c = chunks_[to_sum_].get();
            c->rows_in_block_before = rows_in_block_;
            rows_in_block_ = static_cast<std::int64_t>((static_cast<std::uint64_t>(rows_in_block_) + c->row_count()) %
                                                       static_cast<std::uint64_t>(layout_.interval_count));
            c->progress = chunk::stage::summing;
            ++to_sum_;
            if (ends_the_reading(c->ending)) {
                summing_ended_ = true;
                all_started_ = true;
            }
            if (c == own) {
                own_to_sum = true;
                continue;
            }
            threads_.add([this, c](unsigned thread) { sum(*c, thread); });
        }
        return own_to_sum;
    }

    void sum(chunk& c, unsigned thread) {
        guarded(c, [&] { sum_chunk(c, shape_, layout_, worker(thread)); });
        const std::lock_guard progress_lock(threads_.mutex());
        c.progress = chunk::stage::summed;
        // Only a summed chunk lets the writing go on.
        threads_.signal_progress();
    }

    // A chunk written before, its storage kept with the room that it had grown to.
    std::unique_ptr<chunk> reused_chunk() {
        if (spare_.empty()) return std::make_unique<chunk>();
        std::unique_ptr<chunk> c = std::move(spare_.back());
        spare_.pop_back();
        if (c->rows) c->rows->clear();
        c->ending = chunk_ending::at_its_end;
        c->records.clear();
        c->blocks = 0;
        c->block_sums.clear();
        c->block_counts.clear();
        c->tail_rows = 0;
        c->progress = chunk::stage::reading;
        return c;
    }

    // The state of a thread, made on the thread that uses it, where its memory then lies.
    worker_state& worker(unsigned thread) {
        if (!workers_[thread]) workers_[thread] = std::make_unique<worker_state>(fd_, shape_);
        return *workers_[thread];
    }

    // Without the memory for a chunk, it is left to the reads of one thread.
    template <typename Step>
    static void guarded(chunk& c, Step step) {
        try {
            step();
        } catch (const std::bad_alloc&) {
            leave_to_one_thread(c);
        } catch (const std::length_error&) {
            leave_to_one_thread(c);
        }
    }
    static void leave_to_one_thread(chunk& c) {
        if (c.rows) c.rows->clear();
        c.head_rows = 0;
        c.records.clear();
        c.blocks = 0;
        c.tail_rows = 0;
        c.ending = chunk_ending::inside_a_row;
        c.resume_at = c.first;
    }

    int fd_;
    std::uint64_t data_start_;
    averaging_layout layout_;
    row_shape shape_;
    std::uint64_t chunk_bytes_;
    std::size_t window_;
    std::deque<std::unique_ptr<chunk>> chunks_;
    std::uint64_t started_ = 0;
    bool all_started_ = false;
    std::size_t to_sum_ = 0;
    bool summing_ended_ = false;
    std::int64_t rows_in_block_ = 0;
    std::atomic<bool> cancelled_ = false;
    std::vector<std::unique_ptr<chunk>> spare_;
    std::vector<std::unique_ptr<worker_state>> workers_;
    task_threads threads_;
};

}  // namespace

parallel_outcome average_intervals_in_parallel(int fd, std::uint64_t data_start, text_output& result,
                                               const averaging_layout& layout, column_accumulators& columns,
                                               const averaging_listeners& listeners, const parallel_plan& plan) {
    const row_shape shape{static_cast<std::size_t>(layout.data_column_count),
                          date_field_count + static_cast<std::size_t>(layout.data_column_count)};
    const std::size_t column_count = shape.columns;
    std::int64_t rows_in_block = 0;
    chunk_ending ending = chunk_ending::at_the_files_end;
    std::uint64_t resume_at = data_start;
    const auto block_written = [&] {
        if (listeners.block_written) listeners.block_written();
    };
    chunk_pipeline pipeline(fd, data_start, layout, plan);
    pipeline.run([&](const chunk& c) {
        // The rows that finish the block in progress join it here, in their order.
        if (c.head_rows > 0) {
            columns.add_rows(shape.numbers_of(c, 0, c.head_rows), column_count, shape.stride);
            rows_in_block += static_cast<std::int64_t>(c.head_rows);
            if (rows_in_block == layout.interval_count) {
                write_interval_record(result, shape.date_of(c, c.head_rows - 1), columns, layout.data_column_count);
                columns.close_block();
                rows_in_block = 0;
                block_written();
            }
        }
        result.write_converted(c.records);
        const std::span<const double> sums(c.block_sums);
        const std::span<const std::int64_t> counts(c.block_counts);
        for (std::size_t block = 0; block < c.blocks; ++block) {
            columns.close_block_summed_elsewhere(sums.subspan(block * column_count, column_count),
                                                 counts.subspan(block * column_count, column_count));
            block_written();
        }
        if (c.tail_rows > 0) {
            columns.take_block(c.tail_sums, c.tail_counts);
            rows_in_block = static_cast<std::int64_t>(c.tail_rows);
        }
        ending = c.ending;
        resume_at = c.resume_at;
    });
    if (ending == chunk_ending::inside_a_row) {
        text_input rest(fd, text_input::byte_range{resume_at});
        const averaging_outcome outcome = average_intervals(rest, result, layout, columns, listeners, rows_in_block);
        return {outcome, rest.read_error() ? rest.read_error_number() : 0};
    }
    write_closing_record(result, columns, layout.data_column_count);
    return {};
}

}  // namespace stepavg
