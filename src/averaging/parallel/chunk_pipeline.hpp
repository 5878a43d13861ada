#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "averaging/averaging_layout.hpp"
#include "averaging/averaging_plan.hpp"
#include "averaging/parallel/chunk_reading.hpp"
#include "averaging/parallel/guessed_rows.hpp"
#include "averaging/parallel/parallel_averaging.hpp"
#include "averaging/parallel/task_threads.hpp"
#include "reading/stream_chunks.hpp"

namespace stepavg {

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
                   bool checking);

    enum class run_end {
        written,        // up to the chunk whose reading ends the parallel part
        out_of_memory,  // a small allocation failed: nothing can be vouched for
        not_started,    // the system started no thread: nothing was read
    };

    // The chunks one after the other, each handed to `write` once it is summed, up to the one
    // whose reading ends the parallel part or for which `write` says false; the threads are all
    // idle when it returns.
    run_end run(const std::function<bool(const chunk&)>& write);

    // After run(), for the reads of one thread that take over in the middle of a stream: the
    // bytes of it from `offset` on that were read, and whether its descriptor has more.
    std::vector<char> stream_read_from(std::uint64_t offset) const;
    bool stream_goes_on() const { return stream_ && stream_->goes_on(); }
    int stream_read_error_number() const { return stream_ ? stream_->read_error_number() : 0; }

private:
    // Under the lock: the summed chunks at the front written, one after the other, until the
    // last or until a task ran out of memory.
    void write_in_order(std::unique_lock<std::mutex>& lock, const std::function<bool(const chunk&)>& write);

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

    std::size_t chunks_ahead() const;

    // The chunks of a file, each read from its share on any thread.
    void start_reading();

    chunk_in_flight& new_chunk();

    // The chunks of a stream, cut one after the other on a thread of their own as the stream
    // comes in, as far ahead as the chunks of a file are read.
    void cut_stream();

    void cut_stream_chunks(std::unique_lock<std::mutex>& lock);

    // The next chunk of the stream into `c`; false when its lines are left to one thread.
    [[nodiscard]] bool next_stream_chunk(chunk_in_flight& c);

    // Under the lock: the threads that the bytes of the stream so far pay for, as long as the
    // system lets them start.
    void add_stream_threads();

    void read_first_time(chunk_in_flight& c, unsigned thread);

    void read_again(chunk_in_flight& c, unsigned thread);

    void finish_reading(chunk_in_flight& c, unsigned thread);

    // Under the lock: the chunk is read; true when it is the caller's to sum.
    bool mark_read(chunk_in_flight& c);

    // Under the lock: takes every chunk whose line ends are counted, in file order, into the
    // guesses of the rows before the chunks behind it.
    void take_into_the_guesses();

    // Whether the rows before a chunk are still guessed: the plan asks for it, and the wrong
    // guesses are few enough.
    bool guessing() const;

    // Under the lock: takes the chunks whose rows before them are now known, in file order.
    // Each read with its rows kept is handed out for summing; each summed for a guess is checked,
    // and read again when the guess was wrong. True when `own`, the caller's own chunk, is to be
    // summed: the caller sums that one itself.
    bool start_summing(const chunk_in_flight* own = nullptr);

    void sum(chunk_in_flight& c, unsigned thread);

    // Under the lock. Only summed chunks at the front let the writing go on. The chunks of a
    // file come in as fast as the threads read them, and the writing step is woken once a few
    // are summed: each wake of a thread that sleeps costs both threads some microseconds.
    void mark_summed(chunk_in_flight& c);
    bool enough_to_write() const;

    // A chunk written before, its storage kept with the room that it had grown to.
    std::unique_ptr<chunk_in_flight> reused_chunk();

    // The state of a thread, made on the thread that uses it, where its memory then lies.
    chunk_reader& worker(unsigned thread);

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

}  // namespace stepavg
