#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "averaging/time_step_check.hpp"

namespace stepavg {

// The table's time step is taken from this many of its first data rows: enough that a doubled
// row or a gap among the first few does not decide it, few enough to be read ahead at once.
inline constexpr std::int64_t rows_for_table_step = 1000;
// The bytes read ahead for them at most, for rows of many columns: they stay in the input's
// buffer until read, so the run's memory grows by about twice this. 1000 rows of 500 columns
// fit; a wider table takes its step from fewer rows.
inline constexpr std::size_t bytes_for_table_step = std::size_t{4} << 20;

// The time steps at the start of a table.
struct first_steps {
    // The most frequent positive step between consecutive rows among the first
    // rows_for_table_step (the smaller of two as frequent); nothing without a positive step.
    std::optional<time_step> table;
    // The step between the first two data rows, and the line of the second, counted from 1 for
    // the line of the first; nothing without two rows.
    std::optional<time_step> first;
    std::int64_t second_row_line = 0;
};

// The steps of the rows in `bytes` (the bytes of a table from its first data row on), read as
// the averaging reads them: a date, `column_count` values, the rest of the line dropped; the
// date of a row whose values fail is the last one taken, as it ends the block before it. Rows
// dated 0 0 0 0 (the closing record of an earlier result) are no part of the series and are
// passed over. The bytes are taken up to their rows_for_table_step-th line end (or their
// bytes_for_table_step-th byte) and no further, so that the same table gives the same steps
// however many bytes were read ahead of it; a row that ends where they end is whole only when
// `input_ends_there` and they were not cut.
first_steps first_steps_in(std::string_view bytes, std::size_t column_count, bool input_ends_there);

}  // namespace stepavg
