#pragma once

#include "averaging/averaging_layout.hpp"
#include "reading/text_input.hpp"
#include "run_control/run_settings.hpp"
#include "writing/result_header.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// What the averaging makes of the rows, by the command line and the detected layout: blocks of
// the interval count's rows or of the calendar's periods, and each column's rules.
averaging_layout layout_of(const run_settings& settings);

// What the records of `layout` show, in the words of the head of the result.
shown_values shown_by(const averaging_layout& layout);

// Writes the head of the result from the header rows where `input` stands (the in-file's
// start): a table for other tools gets its header line, named from the last header row; the
// model's format gets the header rows copied, the first behind the title of what `layout`'s
// records show. Leaves the input just behind the last header row.
void write_result_header(text_input& input, text_output& result, const run_settings& settings,
                         const averaging_layout& layout);

}  // namespace stepavg
