#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "averaging/averaging_layout.hpp"
#include "averaging/averaging_plan.hpp"
#include "averaging/column_accumulator.hpp"
#include "reading/input_source.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// The data rows of `source` from `data_start` on: a seekable file, read at offsets, or a
// stream, read once from start to end: `read_already`, its bytes from `data_start` on that were
// read before, then, when `stream_goes_on`, the rest of it from `source`. With --strict,
// `first_line` is the line of the input that `data_start` lies on, for the findings' lines.
struct parallel_input {
    input_source source{};
    std::uint64_t data_start = 0;
    std::span<const char> read_already{};
    bool stream_goes_on = true;
    std::int64_t first_line = 1;
};

// The averaging of the data rows from `input.data_start` on, with the bytes of
// average_on_one_thread(), on plan.threads threads (a stream: as many as its bytes pay for).
// Each chunk of the input is read on its own from the first line that starts in it, on the
// guess that a row starts there; the numbers of a block
// are then added in row order and the block sums in block order, as on one thread. That guess
// holds as long as every chunk before ends with the end of a row; where a chunk's rows run on
// into the next one, or a read fails inside it, the reads of one thread take over from the
// start of that row to the end of the input. A byte 0x1A ends the input as ever. A stream is
// cut into chunks by one thread at a time, as it comes in; the reads of one thread that take
// over go on with the bytes of it already read. With --strict (listeners.noticed), each chunk's
// rows are checked on the thread that reads it, and the findings are merged in file order into
// those of the one-thread averaging, line for line and count for count.
// The read that failed is the one that the reads of one thread met.
[[nodiscard]] averaging_result average_intervals_in_parallel(const parallel_input& input, text_output& result,
                                                             const averaging_layout& layout,
                                                             column_accumulators& columns,
                                                             const averaging_listeners& listeners,
                                                             const averaging_plan& plan);

}  // namespace stepavg
