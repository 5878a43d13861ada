#pragma once

#include "common/run_settings.hpp"
#include "common/text_input.hpp"
#include "common/text_output.hpp"
#include "interval_averaging/column_accumulator.hpp"

namespace stepavg {

enum class averaging_outcome {
    completed,
    out_of_memory,  // the accumulators for the values of a row could not be had
};

// Reads the data rows behind the header rows token by token, one date and
// data_column_count values a row, the rest of the line dropped. Every complete block of
// interval_count rows becomes an interval record, with a "." on the console; the first read
// that fails, as a rule at the end of the input, ends the averaging: the block in progress
// is dropped and the closing record written.
averaging_outcome average_intervals(text_input& input, text_output& result, text_output& console,
                                    const run_settings& settings, column_accumulators& columns);

}  // namespace stepavg
