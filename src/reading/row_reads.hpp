#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/text_input.hpp"
#include "common/row_date.hpp"

namespace stepavg {

// How a row read by the general reads ended: a text that cannot begin a number stopped it,
// or the input ended, before or after its first field.
enum class row_outcome { read, stopped_at_text, ended_before_row, ended_in_row, out_of_memory };

inline row_outcome outcome_of(read_status status, bool first_field) {
    if (status == read_status::failed) return row_outcome::stopped_at_text;
    return first_field ? row_outcome::ended_before_row : row_outcome::ended_in_row;
}

// "%d%d%d%d": the four date fields of a row.
inline row_outcome read_date(text_input& input, row_date& date) {
    bool first = true;
    for (std::int32_t* field : {&date.year, &date.month, &date.day, &date.hour}) {
        if (const read_status status = input.read_integer(*field); status != read_status::stored)
            return outcome_of(status, first);
        first = false;
    }
    return row_outcome::read;
}

}  // namespace stepavg
