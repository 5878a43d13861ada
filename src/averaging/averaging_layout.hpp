#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "averaging/block_rule.hpp"
#include "averaging/column_rules.hpp"
#include "averaging/time_step_check.hpp"
#include "common/findings.hpp"
#include "writing/record_style.hpp"

namespace stepavg {

// Rows of up to this many columns are read whole when they can be, into a batch; wider ones
// value by value (and on one thread).
inline constexpr std::size_t whole_row_column_limit = 4096;

// What the averaging makes of the data rows: blocks by `blocks`, and the values of
// `data_column_count` columns behind each date (the rest of a line dropped), each column shown
// by its rules.
struct averaging_layout {
    block_rule blocks;
    std::int32_t data_column_count = 0;
    column_rules rules;
    // The table's time step, settled before the averaging where a share of a period's rows is
    // asked for or findings are collected (settle_table_step() in averaging.hpp); nothing
    // otherwise, or where the table shows no positive step.
    std::optional<time_step> table_step;
    // The form in which the records are written.
    record_style style;

    std::size_t column_count() const { return data_column_count > 0 ? static_cast<std::size_t>(data_column_count) : 0; }
    // Whether the sums are exact, rounded once (exact_sum): in every run that asks for anything
    // beyond the model's averaging (blocks by the calendar, statistics, valid minimums, a table
    // for other tools). The model's run adds the values in row order, as the model does, and
    // its scripts compare against those bytes.
    bool sums_exactly() const { return !blocks.by_rows() || !rules.are_default() || style.is_table(); }
};

// Who hears of the averaging as it goes: each written block, and, when the user asked for
// them, the findings of what it passed over in silence. `input_whole` is asked once the rows
// are read, before the records of the end (the block that the rule writes at the end, the
// closing record): false when the input turned out not to come whole to its end (a compressed
// in-file cut off or damaged), and then nothing more is written; none: whole, unless a read
// failed.
struct averaging_listeners {
    std::function<void()> block_written;
    findings* noticed = nullptr;
    std::function<bool()> input_whole;

    // What `input_whole` says, or true without it.
    bool input_came_whole() const { return !input_whole || input_whole(); }
};

enum class averaging_outcome {
    completed,
    out_of_memory,  // the accumulators for the values of a row could not be had
    // The buffers of the reads (a chunk, a task, a record, a thread's own reader) could not
    // be had.
    out_of_memory_for_reading,
    // The values of a block for a median or a percentile went beyond their bound
    // (column_accumulators::block_beyond_bound() tells which block).
    block_values_beyond_bound,
};

// How an averaging of the data rows ended, on one thread or on many.
struct averaging_result {
    averaging_outcome outcome = averaging_outcome::completed;
    // Whether a read of the in-file failed, and the system's error number of it: the records
    // written up to it are not to be vouched for.
    bool read_failed = false;
    int read_error_number = 0;

    // Ended as `how`, after a read that failed with `error_number` (0: none failed).
    static averaging_result ended(averaging_outcome how, int error_number = 0) {
        return {.outcome = how, .read_failed = error_number != 0, .read_error_number = error_number};
    }
};

}  // namespace stepavg
