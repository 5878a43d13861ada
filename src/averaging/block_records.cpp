#include "averaging/block_records.hpp"

#include <algorithm>

#include "common/table_constants.hpp"
#include "writing/record_text.hpp"

namespace stepavg {

namespace {

// Wide enough for the products of a share's exact comparison.
__extension__ using wide_count = unsigned __int128;

field_value mean_of(sum_and_count values) {
    if (values.count <= 0) return {};
    return {true, values.sum / static_cast<double>(values.count)};
}

// True when `valid` values are enough for `minimum` in a block whose period holds
// `numerator` / `denominator` rows: at least one, and, for a share of P percent,
// valid >= P / 100 * rows held, compared exactly.
bool enough_values(std::int64_t valid, const valid_minimum& minimum, std::uint64_t numerator,
                   std::uint64_t denominator) {
    if (valid < 1) return false;
    const auto count = static_cast<std::uint64_t>(valid);
    if (!minimum.is_share) return count >= minimum.values;
    const wide_count have = wide_count{count} * 100 * valid_minimum::percent_scale * denominator;
    const wide_count need = wide_count{minimum.percent_units} * numerator;
    return have >= need;
}

// The period of the block whose last row is dated `date`, as a table's row names it.
record_period period_of(const block_rule& rule, const row_date& date) {
    using unit = record_period::unit;
    switch (rule.period()) {
    case block_period::day: return {.named = unit::day, .year = date.year, .month = date.month, .day = date.day};
    case block_period::month: return {.named = unit::month, .year = date.year, .month = date.month};
    case block_period::year: return {.named = unit::year, .year = rule.named_year_of(date)};
    case block_period::rows: break;
    }
    return {};
}

}  // namespace

block_records::block_records(const averaging_layout& layout)
    : layout_(layout), column_count_(layout.column_count()), plain_(layout.rules.are_default()),
      table_step_(layout.table_step.value_or(time_step{})) {}

block_records::rows_held block_records::rows_held_by(const block_position& block) const {
    const block_rule& rule = layout_.blocks;
    const auto own_rows = rows_held{static_cast<std::uint64_t>(std::max<row_count>(block.rows, 0)), 1};
    if (rule.by_rows()) return {static_cast<std::uint64_t>(rule.rows_per_block()), 1};
    if (table_step_.amount <= 0) return own_rows;
    const block_rule::period_length length = rule.length_of_period(block.last_date);
    const auto step = static_cast<std::uint64_t>(table_step_.amount);
    if (table_step_.in == time_step::unit::hours && length.hours > 0)
        return {static_cast<std::uint64_t>(length.hours), step};
    if (table_step_.in == time_step::unit::months && length.months > 0)
        return {static_cast<std::uint64_t>(length.months), step};
    return own_rows;
}

bool block_records::shows(std::size_t column, const column_accumulators& columns, const rows_held& held) const {
    if (layout_.rules.statistics_of(column).front().kind == statistic::count) return true;
    if (column >= columns.reached()) return false;
    return enough_values(columns.block(column).count, layout_.rules.minimum_of(column), held.numerator,
                         held.denominator);
}

void block_records::write_record(text_output& result, const block_position& block, const column_accumulators& columns,
                                 const rows_held& held) const {
    const std::size_t reached = std::min(column_count_, columns.reached());
    const record_style& style = layout_.style;
    const std::string_view missing = style.is_table() ? std::string_view(style.missing_field) : no_data_marker;
    const record_period period = style.period_column ? period_of(layout_.blocks, block.last_date) : record_period{};
    if (plain_) {
        stepavg::write_record(result, style, period, block.last_date, column_count_, missing,
                              [&](std::size_t k) { return k < reached ? mean_of(columns.block(k)) : field_value{}; });
        return;
    }
    stepavg::write_record(result, style, period, block.last_date, column_count_, missing, [&](std::size_t k) {
        const sum_and_count values = k < reached ? columns.block(k) : sum_and_count{};
        const statistic shown = layout_.rules.statistics_of(k).front().kind;
        if (shown == statistic::count) return field_value{true, static_cast<double>(values.count)};
        if (!shows(k, columns, held)) return field_value{};
        switch (shown) {
        case statistic::sum: return field_value{true, values.sum};
        case statistic::min: return field_value{true, columns.block_min(k)};
        case statistic::max: return field_value{true, columns.block_max(k)};
        default: break;
        }
        return mean_of(values);
    });
}

void block_records::close(text_output& result, const block_position& block, column_accumulators& columns) const {
    const rows_held held = plain_ ? rows_held{} : rows_held_by(block);
    write_record(result, block, columns, held);
    if (plain_) {
        columns.close_block();
        return;
    }
    columns.close_block_shown([&](std::size_t k) { return shows(k, columns, held); });
}

void block_records::hand_over(text_output& records, const block_position& block, column_accumulators& columns,
                              std::vector<double>& sums, std::int64_t* counts, double* mins, double* maxs) const {
    const rows_held held = plain_ ? rows_held{} : rows_held_by(block);
    write_record(records, block, columns, held);
    if (plain_) {
        columns.hand_over_block(sums, counts);
        return;
    }
    columns.hand_over_block_shown(sums, counts, mins, maxs, [&](std::size_t k) { return shows(k, columns, held); });
}

void block_records::write_closing(text_output& result, const column_accumulators& columns) const {
    if (!layout_.style.closing_row) return;
    const std::size_t reached = std::min(column_count_, columns.reached());
    // The model's form shows 0 for a column without a valid value; a table shows it missing,
    // as in its rows, so that a reader does not take it for a measured 0.
    const record_style& style = layout_.style;
    const std::string_view nothing_valid = style.is_table() ? std::string_view(style.missing_field) : "0";
    stepavg::write_record(result, style, record_period{}, row_date{}, column_count_, nothing_valid, [&](std::size_t k) {
        if (k >= reached) return field_value{};
        const sum_and_count values = columns.total(k);
        switch (layout_.rules.statistics_of(k).front().kind) {
        case statistic::count: return field_value{true, static_cast<double>(values.count)};
        case statistic::sum: return values.count > 0 ? field_value{true, values.sum} : field_value{};
        case statistic::min: return values.count > 0 ? field_value{true, columns.total_min(k)} : field_value{};
        case statistic::max: return values.count > 0 ? field_value{true, columns.total_max(k)} : field_value{};
        default: break;
        }
        return mean_of(values);
    });
}

}  // namespace stepavg
