/*
 * Turns the chosen result format into a record_style, whose missing-value text table_field has
 * already quoted for that format's separator.
 */
#include "writing/record_style.hpp"

namespace stepavg {

record_style style_of(result_format format, std::string_view missing, bool closing_row, bool by_calendar) {
    // The member defaults are the legacy form, so the other arguments are ignored and closing_row
    // stays true.
    if (format == result_format::legacy) return {};
    return {.format = format,
            .missing_field = table_field(missing, format),
            .closing_row = closing_row,
            .period_column = by_calendar};
}

std::string table_field(std::string_view text, result_format format) {
    const char separator = format == result_format::csv ? ',' : '\t';
    // Only the format's own separator counts: a,b is quoted in CSV but left bare in TSV.
    const bool quoted = text.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string_view::npos;
    if (!quoted) return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        // The extra quote goes first, so a"b ends as "a""b".
        if (c == '"') field.push_back('"');
        field.push_back(c);
    }
    field.push_back('"');
    return field;
}

}  // namespace stepavg
