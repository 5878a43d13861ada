#pragma once

#include <cstddef>
#include <cstdint>

#include "common/row_date.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

// How a row read by the general reads ended: a text that cannot begin a number stopped it,
// or the input ended, before or after its first field.
enum class row_outcome { read, stopped_at_text, ended_before_row, ended_in_row, out_of_memory };

inline row_outcome outcome_of(read_status status, bool first_field) {
    if (status == read_status::failed) return row_outcome::stopped_at_text;
    return first_field ? row_outcome::ended_before_row : row_outcome::ended_in_row;
}

// "%d%d%d%d": the four date fields of a row.
[[nodiscard]] inline row_outcome read_date(text_input& input, row_date& date) {
    bool first = true;
    for (std::int32_t* field : {&date.year, &date.month, &date.day, &date.hour}) {
        if (const read_status status = input.read_integer(*field); status != read_status::stored)
            return outcome_of(status, first);
        first = false;
    }
    return row_outcome::read;
}

// "%lf" `count` times: the values of a row behind its date, each handed to `store(k, value)`,
// which returns false when it has no memory for it. The reads take white space, line ends
// included, before each value, so a short row takes its last values from the next line.
template <typename Store>
[[nodiscard]] row_outcome read_row_values(text_input& input, std::size_t count, Store store) {
    for (std::size_t k = 0; k < count; ++k) {
        double value = 0.0;
        if (const read_status status = input.read_number(value); status != read_status::stored)
            return outcome_of(status, false);
        if (!store(k, value)) return row_outcome::out_of_memory;
    }
    return row_outcome::read;
}

}  // namespace stepavg
