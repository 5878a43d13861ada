#pragma once

#include <cstdint>
#include <string_view>

#include "reading/text_input.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// What the title of the first header row names: what the records show ("mean values (24
// intervals)", or `description` when it is given) and the in-file.
struct result_title {
    std::int32_t interval_count = 0;
    std::string_view in_file_name;
    std::string_view description;
};

// Copies the header rows, in the pieces that line reads deliver, the first headed by the title
// "<what the records show> from in-file : ", as "mean values (n intervals) from in-file : ". Stops early at the end of the input: no row is
// invented. Leaves the input just behind the last header row.
void copy_header_rows(text_input& input, text_output& result, std::int32_t header_row_count, const result_title& title);

// Reads the header rows, in the same pieces, without copying them; the line of the last piece
// read whole, the pieces of a line longer than a piece joined (empty without header rows).
// Leaves the input just behind the last header row.
std::string skip_header_rows(text_input& input, std::int32_t header_row_count);

}  // namespace stepavg
