#include "averaging/block_records.hpp"

#include <algorithm>

#include "common/table_constants.hpp"
#include "writing/record_text.hpp"

namespace stepavg {

namespace {

field_value mean_of(sum_and_count values) {
    if (values.count <= 0) return {};
    return {true, values.sum / static_cast<double>(values.count)};
}

// The record of the means that `values_of` gives per column; columns that no value reached
// have none.
template <typename Values_of>
void write_means(text_output& result, const row_date& date, const column_accumulators& columns,
                 std::int32_t column_count, std::string_view empty_text, Values_of values_of) {
    const std::size_t count = column_count > 0 ? static_cast<std::size_t>(column_count) : 0;
    const std::size_t reached = std::min(count, columns.reached());
    write_record(result, date, count, empty_text,
                 [&](std::size_t k) { return k < reached ? mean_of(values_of(k)) : field_value{}; });
}

}  // namespace

void write_interval_record(text_output& result, const row_date& date, const column_accumulators& columns,
                           std::int32_t column_count) {
    write_means(result, date, columns, column_count, no_data_marker, [&](std::size_t k) { return columns.block(k); });
}

void write_closing_record(text_output& result, const column_accumulators& columns, std::int32_t column_count) {
    write_means(result, row_date{}, columns, column_count, "0", [&](std::size_t k) { return columns.total(k); });
}

}  // namespace stepavg
