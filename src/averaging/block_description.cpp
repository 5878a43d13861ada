/*
 * Puts an averaging layout into words in two independent ways: a short phrase that tells what the
 * records show, and the header line of a table. The phrase joins the kind of block with the
 * columns' statistics, and lists columns by number only where their statistics differ. The header
 * takes its names from the input's last header row if that row has the right number of fields, and
 * numbers the columns otherwise. Both only read the layout, and both number columns from 1 where
 * the code counts from 0.
 */
#include "averaging/block_description.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "common/table_constants.hpp"
#include "reading/character_classes.hpp"

namespace stepavg {

namespace {

std::string blocks_text(const block_rule& blocks) {
    switch (blocks.period()) {
    case block_period::day: return "days";
    case block_period::month: return "months";
    case block_period::year:
        if (blocks.year_start() == 1) return "years";
        return std::string("years from month ").append(std::to_string(blocks.year_start()));
    case block_period::rows: break;
    }
    return std::to_string(blocks.rows_per_block()).append(" intervals");
}

// "1, 3, 5-7": the columns (numbered from 1) whose statistic is `s`.
std::string columns_of(const column_rules& rules, std::size_t column_count, statistic s) {
    std::string text;
    // The loop has no step of its own: each pass moves on by one column that does not match, or
    // jumps behind a whole run of matching ones.
    for (std::size_t k = 0; k < column_count;) {
        if (rules.statistic_of(k) != s) {
            ++k;
            continue;
        }
        // `last` ends up on the final column of the run. With columns 0, 2 and 3 matching, the
        // text grows from "1" to "1, 3-4".
        std::size_t last = k;
        while (last + 1 < column_count && rules.statistic_of(last + 1) == s) ++last;
        if (!text.empty()) text.append(", ");
        text.append(std::to_string(k + 1));
        if (last > k) text.append("-").append(std::to_string(last + 1));
        k = last + 1;
    }
    return text;
}

// The fields of a line, separated by white space.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t k = 0; k < line.size();) {
        while (k < line.size() && is_white_space(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !is_white_space(line[k])) ++k;
        // White space at the end of the line leaves an empty stretch here. It must not count as a
        // field, since the caller decides by the number of fields whether the row names the
        // columns.
        if (k > start) fields.push_back(line.substr(start, k - start));
    }
    return fields;
}

}  // namespace

void write_table_header(text_output& result, const averaging_layout& layout, std::string_view last_header_row) {
    const record_style& style = layout.style;
    const std::size_t column_count = layout.column_count();
    const std::vector<std::string_view> fields = fields_of(last_header_row);
    // With 3 data columns the row must have 7 fields; with any other number there is no telling
    // which name belongs to which column.
    const bool named = fields.size() == date_field_count + column_count;
    const char separator = style.separator();
    std::string line = style.period_column ? "period" : "";
    for (const std::string_view date_field : {"year", "month", "day", "hour"}) {
        if (!line.empty()) line.push_back(separator);
        line.append(date_field);
    }
    result.write_text(line);
    for (std::size_t k = 0; k < column_count; ++k) {
        std::string name =
            named ? std::string(fields[date_field_count + k]) : std::string("column_").append(std::to_string(k + 1));
        if (const statistic shown = layout.rules.statistic_of(k); shown != statistic::mean)
            name.append("_").append(name_of(shown));
        // Each name brings the separator before it, so the line ends without one, and a table
        // without data columns ends after "hour".
        line.assign(1, separator);
        line.append(table_field(name, style.format));
        result.write_converted(line);
    }
    result.write_converted("\n");
}

std::string describe_blocks(const averaging_layout& layout) {
    const column_rules& rules = layout.rules;
    const std::size_t column_count = layout.column_count();
    const std::string blocks = blocks_text(layout.blocks);
    const statistic first = rules.statistic_of(0);
    bool all_alike = true;
    for (std::size_t k = 1; k < std::min(column_count, rules.statistics.size()) && all_alike; ++k)
        all_alike = rules.statistic_of(k) == first;
    if (all_alike) return std::string(name_of(first)).append(" values (").append(blocks).append(")");
    std::string text = std::string("values (").append(blocks);
    for (std::size_t s = 0; s < statistic_count; ++s) {
        const std::string columns = columns_of(rules, column_count, static_cast<statistic>(s));
        if (!columns.empty()) text.append("; ").append(name_of(static_cast<statistic>(s))).append(": ").append(columns);
    }
    return text.append(")");
}

}  // namespace stepavg
