#pragma once

#include <cstddef>
#include <cstdint>

#include "common/row_date.hpp"
#include "reading/record_batch.hpp"
#include "reading/row_reads.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

// What one step of the reads of the data rows read.
struct next_rows {
    // Rows read whole at once into the batch, in their short forms; 0: one row went through the
    // general reads instead, as `outcome` tells.
    std::size_t whole = 0;
    // The general reads' row: read, or how its read ended (then nothing of it is to be taken).
    row_outcome outcome = row_outcome::read;
    row_date date;
    // With the lines counted: the line of the row's date and that of its last value.
    std::int64_t date_line = 0;
    std::int64_t end_line = 0;
};

// One step of the reads of the data rows where `input` stands, the same on one thread and on
// the chunks of the threads: the rows that `whole` (where given) takes, read at once in their
// short forms; where none can be, one row by the general reads, its date and `column_count`
// values, the rest of its line dropped once it is read whole. Along the general reads, `row`
// hears of the row: row.begins() before its first field, row.date_read(date) once the date is
// read (a date that ends the block in progress ends it before the row's values are read), and
// row.value_read(k, value) for each value, which returns false when it has no memory for it.
// The row's values are only the row's once the step returns it read: a row whose read fails
// takes no part in any block. With `counting_lines`, the step tells the row's lines.
template <typename Row_listener>
next_rows read_next_rows(text_input& input, record_batch* whole, std::size_t column_count, bool counting_lines,
                         Row_listener&& row) {
    next_rows step;
    if (whole != nullptr) {
        step.whole = input.read_short_records(*whole);
        if (step.whole > 0) return step;
    }
    row.begins();
    step.outcome = read_date(input, step.date);
    if (step.outcome != row_outcome::read) return step;
    row.date_read(step.date);
    if (counting_lines) step.date_line = input.line_of_cursor();
    step.outcome =
        read_row_values(input, column_count, [&](std::size_t k, double value) { return row.value_read(k, value); });
    if (step.outcome != row_outcome::read) return step;
    if (counting_lines) step.end_line = input.line_of_cursor();
    input.discard_line();
    return step;
}

}  // namespace stepavg
