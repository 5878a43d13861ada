#pragma once

#include <string>
#include <string_view>

#include "averaging/averaging_layout.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// What the records show, for the title of the result: "mean values (24 intervals)", "sum
// values (days)", "values (months; mean: 1, 3; sum: 2)" where the columns' statistics differ
// (in the order mean, sum, min, max, count, each with its columns as ranges). The blocks are
// "N intervals", "days", "months", "years" or "years from month M".
std::string describe_blocks(const averaging_layout& layout);

// The header line of a table for other tools: period (where the style has that column), year,
// month, day, hour, then a name per data column, each quoted where it must be, and LF. The
// names are the fields of `last_header_row` (the input's last header row, whole) when it has
// exactly four fields more than the table has data columns, as a row that names the date
// fields and the columns has, and column_1, column_2, ... otherwise; a column whose statistic
// is not the mean has its name followed by "_" and the statistic (precipitation_mm_sum).
void write_table_header(text_output& result, const averaging_layout& layout, std::string_view last_header_row);

}  // namespace stepavg
