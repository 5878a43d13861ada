#pragma once

#include <cstdint>
#include <string_view>

#include "common/text_input.hpp"
#include "common/text_output.hpp"
#include "interval_averaging/column_accumulator.hpp"
#include "interval_averaging/row_date.hpp"

namespace stepavg {

// What the title of the first header row names.
struct result_title {
    std::int32_t interval_count = 0;
    std::string_view in_file_name;
};

// Copies the header rows, in the pieces that line reads deliver, the first headed by the title
// "mean values (n intervals) from in-file : ". Stops early at the end of the input: no row is
// invented. Leaves the input just behind the last header row.
void copy_header_rows(text_input& input, text_output& result, std::int32_t header_row_count, const result_title& title);

// The date of the block's last row, then per column the block mean or the no-data marker.
void write_interval_record(text_output& result, const row_date& date, const column_accumulators& columns,
                           std::int32_t column_count);

// 0 0 0 0, then per column the mean over all written blocks, or 0 without any valid value.
void write_closing_record(text_output& result, const column_accumulators& columns, std::int32_t column_count);

}  // namespace stepavg
