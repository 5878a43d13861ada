#include "averaging/first_step.hpp"

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "reading/row_reads.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

namespace {

// The shortest month in hours, to order a step in months among steps in hours.
constexpr std::int64_t hours_of_shortest_month = 28 * 24;

// Steps ordered by their length, a step in months taken at its shortest.
auto length_order(const time_step& step) {
    const std::int64_t hours = step.in == time_step::unit::months ? step.amount * hours_of_shortest_month : step.amount;
    return std::tuple{hours, step.in};
}

// The bytes up to the `rows`-th line end, at most `most` of them; and whether any were left out.
std::pair<std::string_view, bool> bytes_for_rows(std::string_view bytes, std::int64_t rows, std::size_t most) {
    std::size_t end = 0;
    std::int64_t found = 0;
    for (; found < rows; ++found) {
        const std::size_t line_end = bytes.find('\n', end);
        if (line_end == std::string_view::npos) break;
        end = line_end + 1;
    }
    if (found < rows) end = bytes.size();
    end = std::min(end, most);
    return {bytes.substr(0, end), end < bytes.size()};
}

// The most frequent of `steps`, the smaller of two as frequent.
std::optional<time_step> most_frequent(std::vector<time_step>& steps) {
    std::sort(steps.begin(), steps.end(),
              [](const time_step& a, const time_step& b) { return length_order(a) < length_order(b); });
    std::optional<time_step> best;
    std::size_t best_count = 0;
    for (std::size_t k = 0; k < steps.size();) {
        std::size_t run = k;
        while (run < steps.size() && steps[run] == steps[k]) ++run;
        if (run - k > best_count) {
            best = steps[k];
            best_count = run - k;
        }
        k = run;
    }
    return best;
}

}  // namespace

first_steps first_steps_in(std::string_view bytes, std::size_t column_count, bool input_ends_there) {
    const auto [taken, cut] = bytes_for_rows(bytes, rows_for_table_step, bytes_for_table_step);
    const bool ends_there = input_ends_there && !cut;
    text_input rows(block_reader::in_memory(std::span<const char>(taken.data(), taken.size()), 0));
    rows.count_lines();
    const auto ignore = [](std::size_t, double) { return true; };
    first_steps found;
    std::vector<time_step> positive;
    positive.reserve(static_cast<std::size_t>(rows_for_table_step));
    row_date previous;
    std::int64_t dated_rows = 0;
    for (std::int64_t row = 0; row < rows_for_table_step; ++row) {
        row_date date;
        if (read_date(rows, date) != row_outcome::read || (rows.end_of_input() && !ends_there)) break;
        const std::int64_t line = rows.line_of_cursor();
        // The date of a row whose values fail still ends the block before it, as its last step.
        const bool whole = read_row_values(rows, column_count, ignore) == row_outcome::read;
        if (whole) rows.discard_line();
        if (date.is_zero()) {
            if (whole) continue;
            break;
        }
        if (dated_rows > 0) {
            const time_step step = step_between(previous, date);
            if (dated_rows == 1) {
                found.first = step;
                found.second_row_line = line;
            }
            if (step.amount > 0) positive.push_back(step);
        }
        previous = date;
        ++dated_rows;
        if (!whole) break;
    }
    found.table = most_frequent(positive);
    return found;
}

}  // namespace stepavg
