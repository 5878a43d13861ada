/*
 * Turns the settings of a run into the layout that the averaging follows, and that layout into the
 * head of the result. layout_of needs the data-column count and the interval or calendar settled
 * beforehand. write_result_header asks shown_by for the layout's description, then writes a
 * table's header line or the copied header rows, so the head is worded from the same layout that
 * it is given for the records.
 */
#include "run_control/run_layout.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace stepavg {

averaging_layout layout_of(const run_settings& settings) {
    // A negative count must not reach the cast, which would make a huge size of it.
    const std::size_t column_count =
        settings.data_column_count > 0 ? static_cast<std::size_t>(settings.data_column_count) : 0;
    // With a calendar the interval count is not looked at; without one the start of the year is
    // not.
    const block_rule blocks = settings.calendar ? block_rule::by_calendar(*settings.calendar, settings.year_start)
                                                : block_rule(settings.interval_count);
    return {blocks, settings.data_column_count, settings.columns.rules_for(column_count), std::nullopt,
            style_of(settings.format, settings.missing, settings.closing_row, settings.calendar.has_value())};
}

namespace {

// The names of `statistics`, in their order.
std::vector<std::string> names_of(std::span<const chosen_statistic> statistics) {
    std::vector<std::string> names;
    names.reserve(statistics.size());
    for (const chosen_statistic& shown : statistics) names.push_back(name_of(shown));
    return names;
}

// The order of the title: that of statistic_names, percentiles by their percent.
bool listed_before(const chosen_statistic& a, const chosen_statistic& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.percent < b.percent;
}

}  // namespace

shown_values shown_by(const averaging_layout& layout) {
    shown_values shown{layout.blocks.rows_per_block(), calendar_period_name(layout.blocks.period()),
                       layout.blocks.year_start(),     {},
                       name_of(statistic::mean),       {}};
    std::vector<chosen_statistic> listed;
    const auto list = [&](std::span<const chosen_statistic> statistics) {
        for (const chosen_statistic& s : statistics)
            if (std::find(listed.begin(), listed.end(), s) == listed.end()) listed.push_back(s);
    };
    const std::size_t column_count = layout.column_count();
    const std::size_t chosen = std::min(column_count, layout.rules.columns_named());
    // Neighbouring columns with equal statistics in the same order form one run: for mean, mean,
    // sum the loop adds a run of 2 columns, then one of 1. As end starts at k + 1, each pass moves
    // on by at least one column.
    for (std::size_t k = 0; k < chosen;) {
        const std::span<const chosen_statistic> statistics = layout.rules.statistics_of(k);
        std::size_t end = k + 1;
        while (end < chosen && std::ranges::equal(layout.rules.statistics_of(end), statistics)) ++end;
        shown.add_columns(end - k, names_of(statistics));
        list(statistics);
        k = end;
    }
    // The columns beyond those that --stat set show the mean, in one run without a list each.
    if (column_count > chosen) {
        shown.add_columns(column_count - chosen, {shown.plain_statistic});
        const chosen_statistic plain{};
        list({&plain, 1});
    }
    // Sorted only once the plain columns have added their statistic too, so that the order does
    // not depend on which column came first.
    std::sort(listed.begin(), listed.end(), listed_before);
    for (const chosen_statistic& s : listed) shown.statistic_order.push_back(name_of(s));
    return shown;
}

void write_result_header(text_input& input, text_output& result, const run_settings& settings,
                         const averaging_layout& layout) {
    const shown_values shown = shown_by(layout);
    if (layout.style.is_table()) {
        // The header rows are consumed here although they are not copied, since the data rows are
        // read from where the input is left.
        write_table_header(result, layout.style, shown, skip_header_rows(input, settings.header_row_count));
        return;
    }
    copy_header_rows(input, result, settings.header_row_count, result_title(shown), settings.in_file_name);
}

}  // namespace stepavg
