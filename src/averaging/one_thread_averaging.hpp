#pragma once

#include "averaging/averaging_layout.hpp"
#include "averaging/block_rule.hpp"
#include "averaging/column_accumulator.hpp"
#include "averaging/row_check_rules.hpp"
#include "reading/text_input.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// Reads the data rows behind the header rows token by token, one date and
// data_column_count values a row, the rest of the line dropped. Every block that the layout's
// rule completes becomes an interval record, of the rows whose date and values were all read;
// the first read that fails, as a rule at the end of the input, ends the averaging: the block
// in progress is dropped (unless the rule writes it) and the closing record written. After a
// read error of the input, or where the listeners say that it did not come whole, neither is
// written.
// `block` is the block in progress when the averaging takes over from the reads of the
// threads: its sums are in `columns`; `checks_from`, with --strict, what the checks of the
// rows that the threads read knew, and `input` counts its lines on from theirs. The table's
// time step, unless the layout knows it, is taken from the first two rows read here.
[[nodiscard]] averaging_outcome average_on_one_thread(text_input& input, text_output& result,
                                                      const averaging_layout& layout, column_accumulators& columns,
                                                      const averaging_listeners& listeners, block_position block = {},
                                                      row_checks_state checks_from = {});

}  // namespace stepavg
