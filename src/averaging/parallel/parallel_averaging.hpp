#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "writing/text_output.hpp"
#include "averaging/column_accumulator.hpp"
#include "averaging/interval_averaging.hpp"

namespace stepavg {

// Each thread needs this many bytes of the table to pay for its start: a table of a few
// megabytes is read on one thread, one of 20 MB on two.
inline constexpr std::uint64_t bytes_per_thread = std::uint64_t{8} << 20;

struct parallel_plan {
    unsigned threads = 1;
    // The data rows are read in chunks of about this many bytes, each on one thread; tests make
    // them tiny so that every seam between chunks is met.
    std::size_t chunk_bytes = std::size_t{256} << 10;
    // Whether the rows before a chunk are guessed from the line ends before it, so that its
    // blocks are summed while it is read; tests turn it off to have every chunk's rows kept.
    bool guess_rows_before = true;
    // A stream gets one thread more for every this many bytes that come through; tests make it
    // tiny to have every thread at work on a small table.
    std::uint64_t stream_bytes_per_thread = bytes_per_thread;
};

// Where the data rows come from: a regular file, read at offsets from `data_start` on, or a
// stream (a pipe), read once from start to end: `read_already`, its bytes from `data_start` on
// that were read before, then, when `stream_goes_on`, the rest of it from `fd`.
struct parallel_input {
    int fd = -1;
    std::uint64_t data_start = 0;
    bool is_stream = false;
    std::span<const char> read_already;
    bool stream_goes_on = true;
};

// The averaging of the data rows from `input.data_start` on, with the bytes of
// average_intervals(), on several threads. Each chunk of the input is read on its own from the
// first line that starts in it, on the guess that a row starts there; the numbers of a block
// are then added in row order and the block sums in block order, as on one thread. That guess
// holds as long as every chunk before ends with the end of a row; where a chunk's rows run on
// into the next one, or a read fails inside it, the reads of one thread take over from the
// start of that row to the end of the input. A byte 0x1A ends the input as ever. A stream is
// cut into chunks by one thread at a time, as it comes in; the reads of one thread that take
// over go on with the bytes of it already read.
struct parallel_outcome {
    averaging_outcome outcome = averaging_outcome::completed;
    // The system's error number of a read that failed, as the reads of one thread met it; 0: none.
    int read_error_number = 0;
};
parallel_outcome average_intervals_in_parallel(const parallel_input& input, text_output& result,
                                               const averaging_layout& layout, column_accumulators& columns,
                                               const averaging_listeners& listeners, const parallel_plan& plan);

}  // namespace stepavg
