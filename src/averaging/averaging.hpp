#pragma once

#include <cstdint>

#include "averaging/averaging_layout.hpp"
#include "averaging/averaging_plan.hpp"
#include "averaging/column_accumulator.hpp"
#include "reading/input_source.hpp"
#include "reading/text_input.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// The most threads of a run: `asked` (--threads), or for 0 the processors that this process may
// use, at most averaging_plan::most_useful_threads.
unsigned averaging_thread_limit(unsigned asked);
// The most threads that read a stream made in this process and that inflate it: those of
// averaging_thread_limit(asked), at most averaging_plan::most_threads_reading_a_made_stream.
unsigned made_stream_thread_limit(unsigned asked);

// The threads that average_data_rows() reads the data rows on, from where `input` stands:
// several only for rows read whole. A file, and a stream whose every byte the header copy read
// ahead, get as many as their data bytes pay for, and one unless that is two or more; a stream
// that goes on beyond the bytes read so far starts the threads, which then grow with the bytes
// that come through (a stream made here, up to averaging_plan::most_threads_reading_a_made_stream).
unsigned averaging_threads(text_input& input, const input_source& source, const averaging_layout& layout,
                           const averaging_plan& plan);

// Makes the accumulators of `columns` for the columns of `layout`, with every quantity that
// its statistics keep; false without the memory for them.
[[nodiscard]] bool start_accumulators(column_accumulators& columns, const averaging_layout& layout);

// Settles what the averaging must know of the table before it writes a record: the table's
// time step (layout.table_step), from the rows read ahead of `input`, which stands at the first
// data row, without consuming them; where a share of a period's rows is asked for, or
// `noticed` collects findings, and otherwise nothing. Into `noticed`: a first step that
// differs from the table's, and day blocks of a table whose step is a month or longer.
void settle_table_step(text_input& input, averaging_layout& layout, findings* noticed);

// Averages the data rows from where `input` stands (behind the header rows, with the bytes
// that it read ahead) to the end of the input: the interval records and the closing record go
// to `result`, each written block is told to the listeners; the table's time step is settled
// first (settle_table_step()). After a read that failed, or an input that the listeners say did
// not come whole, nothing is written behind the records of the blocks complete before it: no
// block of the end, no closing record. On one thread, or on the threads that `plan` allows and
// the table pays for: never for rows too wide to read whole. The bytes written, and the
// findings, are the same on any number of threads.
[[nodiscard]] averaging_result average_data_rows(text_input& input, const input_source& source, text_output& result,
                                                 const averaging_layout& layout, column_accumulators& columns,
                                                 const averaging_listeners& listeners, averaging_plan plan = {});

}  // namespace stepavg
