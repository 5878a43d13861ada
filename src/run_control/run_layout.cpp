#include "run_control/run_layout.hpp"

#include <algorithm>
#include <string>

namespace stepavg {

averaging_layout layout_of(const run_settings& settings) {
    const std::size_t column_count =
        settings.data_column_count > 0 ? static_cast<std::size_t>(settings.data_column_count) : 0;
    const block_rule blocks = settings.calendar ? block_rule::by_calendar(*settings.calendar, settings.year_start)
                                                : block_rule(settings.interval_count);
    return {blocks, settings.data_column_count, settings.columns.rules_for(column_count), std::nullopt,
            style_of(settings.format, settings.missing, settings.closing_row, settings.calendar.has_value())};
}

shown_values shown_by(const averaging_layout& layout) {
    shown_values shown{layout.blocks.rows_per_block(),
                       calendar_period_name(layout.blocks.period()),
                       layout.blocks.year_start(),
                       {},
                       statistic_names};
    const std::size_t column_count = layout.column_count();
    const std::size_t chosen = std::min(column_count, layout.rules.columns_named());
    for (std::size_t k = 0; k < chosen; ++k) shown.add_columns(1, name_of(layout.rules.statistics_of(k).front()));
    // The columns beyond those that --stat set show the mean, without a name each.
    shown.add_columns(column_count - chosen, name_of(statistic::mean));
    return shown;
}

void write_result_header(text_input& input, text_output& result, const run_settings& settings,
                         const averaging_layout& layout) {
    const shown_values shown = shown_by(layout);
    if (layout.style.is_table()) {
        write_table_header(result, layout.style, shown, skip_header_rows(input, settings.header_row_count));
        return;
    }
    copy_header_rows(input, result, settings.header_row_count, result_title(shown), settings.in_file_name);
}

}  // namespace stepavg
