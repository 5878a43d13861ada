#include "averaging/first_step.hpp"

#include <span>

#include "reading/row_reads.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

std::optional<time_step> first_step_in(std::string_view bytes, std::size_t column_count, bool input_ends_there) {
    text_input rows(block_reader(std::span<const char>(bytes.data(), bytes.size()), 0));
    row_date first;
    row_date second;
    const auto ignore = [](std::size_t, double) { return true; };
    if (read_date(rows, first) != row_outcome::read || read_row_values(rows, column_count, ignore) != row_outcome::read)
        return std::nullopt;
    rows.discard_line();
    // A date that ends where the bytes end may go on beyond them, unless the input ends there.
    if (read_date(rows, second) != row_outcome::read || (rows.end_of_input() && !input_ends_there)) return std::nullopt;
    return step_between(first, second);
}

}  // namespace stepavg
