#pragma once

#include <cstdint>
#include <functional>

#include "common/findings.hpp"
#include "reading/text_input.hpp"
#include "writing/text_output.hpp"
#include "averaging/column_accumulator.hpp"

namespace stepavg {

// Rows of up to this many columns are read whole when they can be, into a scratch batch; wider
// ones value by value.
inline constexpr std::size_t whole_row_column_limit = 4096;

struct averaging_layout {
    std::int32_t interval_count = 0;  // rows per block, at least 2
    std::int32_t data_column_count = 0;
};

// Who hears of the averaging as it goes: each written block, and, when the user asked for
// them, the findings of what it passed over in silence.
struct averaging_listeners {
    std::function<void()> block_written;
    findings* noticed = nullptr;
};

enum class averaging_outcome {
    completed,
    out_of_memory,  // the accumulators for the values of a row could not be had
};

// Reads the data rows behind the header rows token by token, one date and
// data_column_count values a row, the rest of the line dropped. Every complete block of
// interval_count rows becomes an interval record; the first read that fails, as a rule at the
// end of the input, ends the averaging: the block in progress is dropped and the closing
// record written.
// `rows_in_block` rows of the block in progress were read before, and their sums are in
// `columns`, when the averaging takes over from the parallel reads.
averaging_outcome average_intervals(text_input& input, text_output& result, const averaging_layout& layout,
                                    column_accumulators& columns, const averaging_listeners& listeners,
                                    std::int64_t rows_in_block = 0);

}  // namespace stepavg
