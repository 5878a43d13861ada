#include "averaging/averaging.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "averaging/calendar_checks.hpp"
#include "averaging/first_step.hpp"
#include "averaging/one_thread_averaging.hpp"
#include "averaging/parallel/parallel_averaging.hpp"
#include "platform/processors.hpp"
#include "reading/input_source.hpp"

namespace stepavg {

namespace {

averaging_result average_on_threads(text_input& input, const input_source& source, text_output& result,
                                    const averaging_layout& given_layout, column_accumulators& columns,
                                    const averaging_listeners& listeners, averaging_plan plan) {
    averaging_layout layout = given_layout;
    settle_table_step(input, layout, listeners.noticed);
    const unsigned threads = averaging_threads(input, source, layout, plan);
    if (threads < 2) return averaging_result::ended(average_on_one_thread(input, result, layout, columns, listeners));
    plan.threads = threads;
    parallel_input rows{.source = source, .data_start = input.offset_of_cursor()};
    if (listeners.noticed != nullptr) rows.first_line = input.line_of_cursor();
    if (source.is_stream()) {
        // The stream goes on from the bytes that the header copy read ahead.
        rows.read_already = input.bytes_ahead();
        rows.stream_goes_on = !input.source_ended();
    }
    return average_intervals_in_parallel(rows, result, layout, columns, listeners, plan);
}

// Whether a column's shown values can be infinite from finite values alone: a sum added in row
// order overflows on the way, and so does the mean made from it; an exact mean lies between the
// values it averages and never does, so exact runs tell only of the sums they show.
bool shows_a_sum_that_can_overflow(std::span<const chosen_statistic> shown, bool sums_exactly) {
    return std::ranges::any_of(shown, [&](const chosen_statistic& chosen) {
        return chosen.kind == statistic::sum || (chosen.kind == statistic::mean && !sums_exactly);
    });
}

// Finite values of a column whose sum, in a block or in all, went beyond the range of a double:
// its total is infinite, and no infinite value was read in it.
void note_sums_overflowed(const averaging_layout& layout, const column_accumulators& columns, findings& noticed) {
    const std::size_t reached = std::min(layout.column_count(), columns.reached());
    for (std::size_t k = 0; k < reached; ++k) {
        if (!shows_a_sum_that_can_overflow(layout.rules.statistics_of(k), layout.sums_exactly())) continue;
        if (!std::isinf(columns.total_sum(k)) || noticed.infinite_value_in_column(k)) continue;
        noticed.note(finding_kind::sum_overflowed,
                     [&](finding& entry) { entry.number = static_cast<std::int64_t>(k) + 1; });
    }
}

}  // namespace

bool start_accumulators(column_accumulators& columns, const averaging_layout& layout) {
    const std::size_t count = layout.column_count();
    return columns.start(count, layout.rules.need_extremes(), kept_for(layout.rules, count, layout.sums_exactly()));
}

void settle_table_step(text_input& input, averaging_layout& layout, findings* noticed) {
    if (!layout.rules.any_share() && noticed == nullptr) return;
    const std::string_view ahead = input.bytes_ahead_holding(rows_for_table_step, bytes_for_table_step);
    const first_steps steps = first_steps_in(ahead, layout.column_count(), input.source_ended());
    layout.table_step = steps.table;
    if (noticed == nullptr || !steps.table) return;
    if (!layout.blocks.by_rows()) calendar_checks::note_table_step(layout.blocks, *steps.table, *noticed);
    if (steps.first && *steps.first != *steps.table) {
        const std::int64_t line = input.line_of_cursor() + steps.second_row_line - 1;
        noticed->note(finding_kind::first_step_differs, [&](finding& entry) {
            entry.line = line;
            entry.text = describe(*steps.first);
            entry.other_text = describe(*steps.table);
            entry.number = rows_for_table_step;
        });
    }
}

unsigned averaging_threads(text_input& input, const input_source& source, const averaging_layout& layout,
                           const averaging_plan& plan) {
    if (layout.column_count() > whole_row_column_limit || plan.threads < 2) return 1;
    const unsigned most = source.made != nullptr
                              ? std::min(plan.threads, averaging_plan::most_threads_reading_a_made_stream)
                              : plan.threads;
    if (!source.seekable && !input.source_ended()) return most;
    const std::uint64_t data_start = input.offset_of_cursor();
    const std::uint64_t data_bytes =
        source.seekable ? source.size - std::min(source.size, data_start) : input.bytes_ahead().size();
    const unsigned paid = std::min(plan.threads_paid_by(data_bytes), most);
    return paid >= 2 ? paid : 1;
}

unsigned averaging_thread_limit(unsigned asked) {
    return asked != 0 ? asked : averaging_plan::default_threads_for(platform::usable_processor_count());
}

unsigned made_stream_thread_limit(unsigned asked) {
    return std::min(averaging_thread_limit(asked), averaging_plan::most_threads_reading_a_made_stream);
}

averaging_result average_data_rows(text_input& input, const input_source& source, text_output& result,
                                   const averaging_layout& layout, column_accumulators& columns,
                                   const averaging_listeners& listeners, averaging_plan plan) {
    plan.threads = averaging_thread_limit(plan.threads);
    averaging_result outcome;
    try {
        outcome = average_on_threads(input, source, result, layout, columns, listeners, plan);
        if (listeners.noticed != nullptr && outcome.outcome == averaging_outcome::completed)
            note_sums_overflowed(layout, columns, *listeners.noticed);
    } catch (const std::bad_alloc&) {
        // The memory that a run needs is had at its start, and where a row needs more, the
        // lack of it is told; what is left, the small allocations of the buffers and of the
        // threads' tasks, ends the averaging as the lack of the large ones does.
        return averaging_result::ended(averaging_outcome::out_of_memory_for_reading);
    }
    // A read that failed before the averaging took over, in the header copy or on one thread.
    if (input.read_error()) {
        outcome.read_failed = true;
        outcome.read_error_number = input.read_error_number();
    }
    return outcome;
}

}  // namespace stepavg
