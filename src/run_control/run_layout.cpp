#include "run_control/run_layout.hpp"

#include <string>

#include "averaging/block_description.hpp"
#include "writing/result_header.hpp"

namespace stepavg {

averaging_layout layout_of(const run_settings& settings) {
    const std::size_t column_count =
        settings.data_column_count > 0 ? static_cast<std::size_t>(settings.data_column_count) : 0;
    const block_rule blocks = settings.calendar ? block_rule::by_calendar(*settings.calendar, settings.year_start)
                                                : block_rule(settings.interval_count);
    return {blocks, settings.data_column_count, settings.columns.rules_for(column_count), std::nullopt,
            style_of(settings.format, settings.missing, settings.closing_row, settings.calendar.has_value())};
}

void write_result_header(text_input& input, text_output& result, const run_settings& settings,
                         const averaging_layout& layout) {
    if (layout.style.is_table()) {
        write_table_header(result, layout, skip_header_rows(input, settings.header_row_count));
        return;
    }
    const std::string description = describe_blocks(layout);
    copy_header_rows(input, result, settings.header_row_count,
                     {settings.interval_count, settings.in_file_name, description});
}

}  // namespace stepavg
