#pragma once

#include <cstdint>

#include "averaging/column_accumulator.hpp"
#include "common/row_date.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// The date of the block's last row, then per column the block mean or the no-data marker.
void write_interval_record(text_output& result, const row_date& date, const column_accumulators& columns,
                           std::int32_t column_count);

// 0 0 0 0, then per column the mean over all written blocks, or 0 without any valid value.
void write_closing_record(text_output& result, const column_accumulators& columns, std::int32_t column_count);

}  // namespace stepavg
