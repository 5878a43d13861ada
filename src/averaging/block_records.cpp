/*
 * Turns the accumulated values of a block into its record, and the totals over the blocks into the
 * closing record. For a block, the rows that its period holds are settled first, then the record
 * is written, and only then do the accumulators close the block or hand its values over for
 * another thread's totals. Outside the plain run, one test of enough valid values serves both the
 * record and the totals, so that the two agree. There are three ways to write a record: plain
 * means, exact means, and a general one that chooses a statistic for each field.
 */
#include "averaging/block_records.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "common/table_constants.hpp"
#include "writing/record_text.hpp"

namespace stepavg {

namespace {

// Wide enough for the products of a share's exact comparison.
__extension__ using wide_count = unsigned __int128;

field_value present(std::optional<double> value) { return value ? field_value{true, *value} : field_value{}; }

// What the model's form writes for a value that no run can have.
constexpr double no_data_value = -9999.0;

// The mean of a plain sum, as the plain run needs it. The check of the count keeps a column
// without valid values from dividing by zero and gives a missing field instead.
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
    // Both sides are multiplied out, so nothing is divided or rounded. For 75 percent of a day at
    // a step of one hour (24 / 1 rows), 18 valid values give 1800 times the scale on both sides
    // and are enough, while 17 give 1700 and are not.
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
    // For years that start in month 10, a last row of November 2001 and one of March 2002 both
    // give 2002, so the name does not depend on where in the year the block's rows stop.
    case block_period::year: return {.named = unit::year, .year = rule.named_year_of(date)};
    case block_period::rows: break;
    }
    return {};
}

}  // namespace

// Keeps a reference to `layout`, which must outlive this object. `exact_means_alone_` is worked
// out from `plain_`, so `plain_` must stay declared before it in the class.
block_records::block_records(const averaging_layout& layout)
    : layout_(layout), column_count_(layout.column_count()),
      field_count_(layout.rules.field_count(layout.column_count())), plain_(!layout.sums_exactly()),
      table_step_(layout.table_step.value_or(time_step{})), exact_means_alone_(!plain_ && layout.rules.are_default()),
      gated_(layout.rules.gate_values()) {
    // Asked once here, not for each column of each block.
    const std::size_t named = std::min(column_count_, layout.rules.columns_named());
    // Columns beyond the named ones get no entry here, and shows() takes them for columns that do
    // not show a count alone.
    counts_only_.resize(named);
    for (std::size_t k = 0; k < named; ++k) {
        const std::span<const chosen_statistic> shown = layout.rules.statistics_of(k);
        // A column that shows its count beside another statistic is not marked: its other fields
        // still depend on the test of enough values.
        counts_only_[k] = shown.size() == 1 && shown.front().kind == statistic::count ? 1 : 0;
    }
}

// Gives the rows as a fraction because a step need not divide the period evenly: a day at a step
// of 3 hours holds 24 / 3 rows, and a month of 30 days at a step of 7 hours holds 720 / 7, which
// no whole number could express. The block's own rows stand in where there is no positive step, or
// where the period has no length in the step's unit, as a day has none in months.
block_records::rows_held block_records::rows_held_by(const block_position& block) const {
    const block_rule& rule = layout_.blocks;
    // A negative number of rows would become a huge one when made unsigned, so it is raised to 0
    // first.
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

// Tells whether a column's block has enough valid values to be shown and to enter the totals. The
// order of the tests matters: a column that shows only its count passes even if no accumulator was
// reached for it, and the accumulators may be asked only after the check against reached().
bool block_records::shows(std::size_t column, const column_accumulators& columns, const rows_held& held) const {
    if (column < counts_only_.size() && counts_only_[column] != 0) return true;
    if (column >= columns.reached()) return false;
    const std::int64_t valid = columns.block(column).count;
    // Without a column that needs more than one valid value, this spares each column the lookup of
    // its minimum and the wide comparison.
    if (!gated_) return valid >= 1;
    return enough_values(valid, layout_.rules.minimum_of(column), held.numerator, held.denominator);
}

field_value block_records::block_field(const result_field& field, column_accumulators& columns,
                                       const rows_held& held) const {
    const std::size_t k = field.column;
    // A column that no row has reached has no accumulator to ask: its count is a real 0, and its
    // other statistics are missing.
    if (k >= columns.reached()) return field.shown.kind == statistic::count ? field_value{true, 0.0} : field_value{};
    const sum_and_count values = columns.block(k);
    // The count is answered before the test of enough values, so it appears even where the
    // column's other fields in the same record are missing.
    if (field.shown.kind == statistic::count) return {true, static_cast<double>(values.count)};
    if (!shows(k, columns, held)) return {};
    statistic_parts& parts = columns.block_parts();
    switch (field.shown.kind) {
    case statistic::mean: return {true, parts.sum(k).mean(static_cast<std::uint64_t>(values.count))};
    case statistic::sum: return {true, parts.sum(k).rounded()};
    case statistic::min: return {true, columns.block_min(k)};
    case statistic::max: return {true, columns.block_max(k)};
    // The deviation may not exist although the column passed the test above, as with a single
    // valid value; the field is then missing.
    case statistic::std: return present(parts.moments(k).standard_deviation(static_cast<std::uint64_t>(values.count)));
    case statistic::median: return {true, percentile_of(parts.keys(k), 50.0, columns.kernels())};
    case statistic::percentile: return {true, percentile_of(parts.keys(k), field.shown.percent, columns.kernels())};
    case statistic::first: return present(parts.first(k));
    case statistic::last: return present(parts.last(k));
    case statistic::count: break;
    }
    // Only a count leaves the switch, and it has already been answered above.
    return {};
}

field_value block_records::closing_field(const result_field& field, const column_accumulators& columns) const {
    const std::size_t k = field.column;
    // The whole table's median would need every value in memory: it is shown missing, as the
    // model's form writes a missing value.
    const bool needs_every_value = field.shown.kind == statistic::median || field.shown.kind == statistic::percentile;
    // In the model's form a missing statistic has to be passed as a present value of -9999,
    // because write_closing() writes a field without a value as 0 there. A table has its own
    // missing field and needs no such number.
    const field_value missing = layout_.style.is_table() ? field_value{} : field_value{true, no_data_value};
    if (needs_every_value) return missing;
    if (k >= columns.reached()) return field.shown.kind == statistic::count ? field_value{true, 0.0} : field_value{};
    const sum_and_count values = columns.total(k);
    // This is the count over every block, also those with too few valid values for the other
    // statistics, since the block records showed their counts too. `values.count` covers just the
    // blocks that were shown, and is the one that the mean and the deviation go with.
    if (field.shown.kind == statistic::count) return {true, static_cast<double>(columns.total_all_count(k))};
    if (values.count <= 0) return {};
    const statistic_parts& parts = columns.total_parts();
    switch (field.shown.kind) {
    case statistic::mean: return {true, parts.sum(k).mean(static_cast<std::uint64_t>(values.count))};
    case statistic::sum: return {true, parts.sum(k).rounded()};
    case statistic::min: return {true, columns.total_min(k)};
    case statistic::max: return {true, columns.total_max(k)};
    case statistic::std: {
        // One valid value has no deviation: shown missing as in the rows, not as the 0 that the
        // model's form gives a column without any value, which would read as a measured 0.
        const std::optional<double> deviation =
            parts.moments(k).standard_deviation(static_cast<std::uint64_t>(values.count));
        return deviation ? field_value{true, *deviation} : missing;
    }
    case statistic::first: return present(parts.first(k));
    case statistic::last: return present(parts.last(k));
    case statistic::median:
    case statistic::percentile:
    case statistic::count: break;
    }
    return {};
}

void block_records::write_record(text_output& result, const block_position& block, column_accumulators& columns,
                                 const rows_held& held) const {
    const record_style& style = layout_.style;
    const std::string_view missing = style.is_table() ? std::string_view(style.missing_field) : no_data_marker;
    const record_period period = style.period_column ? period_of(layout_.blocks, block.last_date) : record_period{};
    if (plain_) {
        // Columns from `reached` on have no accumulators, so they are written as missing without
        // being asked.
        const std::size_t reached = std::min(column_count_, columns.reached());
        stepavg::write_record(result, style, period, block.last_date, column_count_, missing,
                              [&](std::size_t k) { return k < reached ? mean_of(columns.block(k)) : field_value{}; });
        return;
    }
    if (exact_means_alone_) {
        const std::size_t reached = std::min(column_count_, columns.reached());
        const statistic_parts& parts = columns.block_parts();
        stepavg::write_record(result, style, period, block.last_date, column_count_, missing, [&](std::size_t k) {
            if (k >= reached) return field_value{};
            const std::int64_t valid = columns.block(k).count;
            if (valid < 1) return field_value{};
            return field_value{true, parts.sum(k).mean(static_cast<std::uint64_t>(valid))};
        });
        return;
    }
    // Here the index is that of a field, not of a column: a column with several statistics fills
    // several fields, and the rules tell which column and statistic each one is.
    stepavg::write_record(result, style, period, block.last_date, field_count_, missing,
                          [&](std::size_t index) { return block_field(layout_.rules.field(index), columns, held); });
}

// Writing comes before closing, because closing starts the next block from zero and the record
// needs the values of this one.
bool block_records::close(text_output& result, const block_position& block, column_accumulators& columns) const {
    if (plain_) {
        // The plain form never looks at the rows held, so an empty value does.
        write_record(result, block, columns, rows_held{});
        columns.close_block();
        return true;
    }
    // Asked before anything is written, so that a block whose values went beyond their bound
    // leaves no partial record behind.
    if (columns.block_parts().values_beyond_bound()) return false;
    const rows_held held = rows_held_by(block);
    write_record(result, block, columns, held);
    // The totals take the block by the same test and the same `held` as the record; a different
    // test here would let the closing record cover values that the records left out.
    columns.close_block_shown([&](std::size_t k) { return shows(k, columns, held); });
    return true;
}

// Follows the same order as close(), but the values go to the buffers in `blocks` rather than to
// the totals in `columns`.
bool block_records::hand_over(text_output& records, const block_position& block, column_accumulators& columns,
                              handed_over_blocks& blocks) const {
    if (plain_) {
        write_record(records, block, columns, rows_held{});
        // The plain run shows means alone, so sums and counts are all that it hands over; the
        // other buffers of `blocks` stay untouched.
        columns.hand_over_block(blocks.sums, blocks.counts);
        return true;
    }
    if (columns.block_parts().values_beyond_bound()) return false;
    const rows_held held = rows_held_by(block);
    write_record(records, block, columns, held);
    columns.hand_over_block_shown(blocks.sums, blocks.counts, blocks.all_counts, blocks.mins, blocks.maxs, blocks.parts,
                                  [&](std::size_t k) { return shows(k, columns, held); });
    return true;
}

void block_records::write_closing(text_output& result, const column_accumulators& columns) const {
    if (!layout_.style.closing_row) return;
    // The model's form shows 0 for a column without a valid value; a table shows it missing,
    // as in its rows, so that a reader does not take it for a measured 0.
    const record_style& style = layout_.style;
    const std::string_view nothing_valid = style.is_table() ? std::string_view(style.missing_field) : "0";
    if (plain_) {
        const std::size_t reached = std::min(column_count_, columns.reached());
        // The closing record belongs to no single block, so it gets an empty period and an empty
        // date.
        stepavg::write_record(result, style, record_period{}, row_date{}, column_count_, nothing_valid,
                              [&](std::size_t k) { return k < reached ? mean_of(columns.total(k)) : field_value{}; });
        return;
    }
    // Goes through the same fields in the same order as the block records, so that each total
    // stands under the column it sums up.
    stepavg::write_record(result, style, record_period{}, row_date{}, field_count_, nothing_valid,
                          [&](std::size_t index) { return closing_field(layout_.rules.field(index), columns); });
}

}  // namespace stepavg
