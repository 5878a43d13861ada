#pragma once

#include <cstdint>

#include "common/run_settings.hpp"
#include "common/text_input.hpp"
#include "common/text_output.hpp"
#include "interval_averaging/column_accumulator.hpp"

namespace stepavg {

struct row_date {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
};

// Copies the header rows, in the pieces that line reads deliver, the first headed by the title
// "mean values (n intervals) from in-file : ". Stops early at the end of the input: no row is
// invented. Leaves the input just behind the last header row.
void copy_header_rows(text_input& input, text_output& result, const run_settings& settings);

// The date of the block's last row, then per column the block mean or the no-data marker.
void write_interval_record(text_output& result, const row_date& date, const column_accumulators& columns,
                           std::int32_t column_count);

// 0 0 0 0, then per column the mean over all written blocks, or 0 without any valid value.
void write_closing_record(text_output& result, const column_accumulators& columns, std::int32_t column_count);

}  // namespace stepavg
