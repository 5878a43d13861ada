#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stepavg {

// The form of the result: the model's own (a free-text title, tab-separated fields, %lg with
// six digits, -9999 for missing, CR LF, a closing record), or a table that other tools read at
// once (RFC 4180 CSV, or the same with tabs: one header line, the shortest text that reads
// back as each double, LF, an empty field or a text of the user's for a missing value, the
// closing row only when asked for).
enum class result_format : std::uint8_t { legacy, csv, tsv };

struct record_style {
    result_format format = result_format::legacy;
    // A table's field for a missing value, quoted where it must be.
    std::string missing_field;
    // Whether the closing record is written: always in the legacy form.
    bool closing_row = true;
    // Whether a table's rows begin with the calendar period of their block (blocks by the
    // calendar): a record's date is that of its block's last row, which does not name a water
    // year, so a table states the period itself.
    bool period_column = false;

    bool is_table() const { return format != result_format::legacy; }
    char separator() const { return format == result_format::csv ? ',' : '\t'; }
};

// The style of a table in `format` with `missing` for a missing value, and a first column
// `period` when `by_calendar`; the legacy style for result_format::legacy.
record_style style_of(result_format format, std::string_view missing, bool closing_row, bool by_calendar);

// `text` as one field of a table in `format`: in double quotes, with each quote doubled, where
// it holds the separator, a quote or a line end; as it is otherwise.
std::string table_field(std::string_view text, result_format format);

}  // namespace stepavg
