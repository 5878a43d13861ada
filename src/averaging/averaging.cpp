#include "averaging/averaging.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "averaging/first_step.hpp"
#include "averaging/one_thread_averaging.hpp"
#include "averaging/parallel/parallel_averaging.hpp"
#include "platform/processors.hpp"
#include "reading/byte_stream.hpp"

namespace stepavg {

namespace {

// The threads that the averaging runs on. Several only with the rows read whole, and under
// --strict only with blocks by rows: the checks of blocks by the calendar follow the blocks one
// by one, on one thread. A regular file gets as many as its data bytes pay for, and one thread
// unless that is two or more; a stream (a pipe) that goes on beyond the bytes read so far
// starts the threads, which then grow with the bytes that come through (a stream made here, up
// to most_threads_reading_a_made_stream).
unsigned averaging_threads(const text_input& input, const averaging_source& source, const averaging_layout& layout,
                           const averaging_listeners& listeners, const averaging_plan& plan) {
    const bool calendar_checks = listeners.noticed != nullptr && !layout.blocks.by_rows();
    if (calendar_checks || layout.column_count() > whole_row_column_limit || plan.threads < 2) return 1;
    if (!source.seekable) {
        if (input.source_ended()) return 1;
        return source.made != nullptr ? std::min(plan.threads, most_threads_reading_a_made_stream) : plan.threads;
    }
    const std::uint64_t data_start = input.offset_of_cursor();
    if (source.size <= data_start) return 1;
    const unsigned paid = plan.threads_paid_by(source.size - data_start);
    return paid >= 2 ? paid : 1;
}

averaging_result average_on_threads(text_input& input, const averaging_source& source, text_output& result,
                                    const averaging_layout& given_layout, column_accumulators& columns,
                                    const averaging_listeners& listeners, averaging_plan plan) {
    unsigned threads = averaging_threads(input, source, given_layout, listeners, plan);
    averaging_layout layout = given_layout;
    // The chunks' records need the table's time step before its first rows are read, where a
    // share of a period's rows is asked for; the bytes ahead hold them as a rule, and without
    // them the rows are read on one thread, which takes the step from them as it goes.
    if (threads > 1 && layout.rules.any_share()) {
        const std::string_view ahead = input.bytes_ahead();
        layout.table_step = first_step_in(ahead, layout.column_count(), input.source_ended());
        if (!layout.table_step) threads = 1;
    }
    if (threads < 2) return {average_on_one_thread(input, result, layout, columns, listeners), false, 0};
    plan.threads = threads;
    parallel_input rows{source.fd, input.offset_of_cursor(), !source.seekable, {}, true, 1, source.made};
    if (listeners.noticed != nullptr) rows.first_line = input.line_of_cursor();
    if (rows.is_stream) {
        // The stream goes on from the bytes that the header copy read ahead.
        rows.read_already = input.bytes_ahead();
        rows.stream_size_at_least = source.stream_size_at_least;
        rows.stream_goes_on = !input.source_ended();
    }
    const parallel_outcome parallel = average_intervals_in_parallel(rows, result, layout, columns, listeners, plan);
    return {parallel.outcome, parallel.read_error_number != 0, parallel.read_error_number};
}

}  // namespace

unsigned averaging_thread_limit(unsigned asked) {
    return asked != 0 ? asked : averaging_plan::default_threads_for(platform::usable_processor_count());
}

averaging_result average_data_rows(text_input& input, const averaging_source& source, text_output& result,
                                   const averaging_layout& layout, column_accumulators& columns,
                                   const averaging_listeners& listeners, averaging_plan plan) {
    plan.threads = averaging_thread_limit(plan.threads);
    averaging_result outcome;
    try {
        outcome = average_on_threads(input, source, result, layout, columns, listeners, plan);
    } catch (const std::bad_alloc&) {
        // The memory that a run needs is had at its start, and where a row needs more, the
        // lack of it is told; what is left, the small allocations of the buffers and of the
        // threads' tasks, ends the averaging as the lack of the large ones does.
        return {averaging_outcome::out_of_memory, false, 0};
    }
    // A read that failed before the averaging took over, in the header copy or on one thread.
    if (input.read_error()) outcome = {outcome.outcome, true, input.read_error_number()};
    return outcome;
}

}  // namespace stepavg
