#include "run_control/run_layout.hpp"

namespace stepavg {

averaging_layout layout_of(const run_settings& settings) {
    const std::size_t column_count =
        settings.data_column_count > 0 ? static_cast<std::size_t>(settings.data_column_count) : 0;
    const block_rule blocks = settings.calendar ? block_rule::by_calendar(*settings.calendar, settings.year_start)
                                                : block_rule(settings.interval_count);
    return {blocks, settings.data_column_count, settings.columns.rules_for(column_count), std::nullopt,
            style_of(settings.format, settings.missing, settings.closing_row, settings.calendar.has_value())};
}

}  // namespace stepavg
