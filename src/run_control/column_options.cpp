/*
 * Turns the text of column options into choices and answers questions about them for a table. A
 * value is split at its first "=" into a head and a column list, parsed into a local choice, and
 * appended to `column_options` only once all of it is good; a failure comes back as a reason that
 * the public readers wrap in an `option_error`. Two conventions hold throughout: an empty range
 * list means every column, and a later choice overrides an earlier one for the columns it names.
 * The order of the vectors therefore carries meaning.
 */
#include "run_control/column_options.hpp"

#include <algorithm>
#include <charconv>
#include <span>
#include <system_error>

namespace stepavg {

namespace {

// Decimal digits alone, as a number that fits; nothing otherwise.
std::optional<std::uint64_t> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto end = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned type `from_chars` accepts no minus sign, so "-3" fails here. The comparison
    // with the end of the text refuses a number with something behind it, such as "5x", and the
    // error code refuses one too large for 64 bits.
    if (text.empty() || text.front() == '+' || end.ec != std::errc{} || end.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "2,5-7": column numbers and ranges, from 1 on; the reason when they are not.
std::optional<std::string> read_columns(std::string_view text, column_selection& columns) {
    if (text.empty()) return "no column after \"=\"";
    // The bound is `<=` so that a trailing comma still yields an empty last item, which is
    // refused. For "2,5-7" the items start at 0 and 2, and the next start, 6, lies past the size
    // of 5 and ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const std::optional<std::uint64_t> first = whole_number(item.substr(0, dash));
        // Only the first dash splits, so "5-7-9" leaves "7-9" as the upper end, which is no
        // number. A single column becomes a range whose two ends are equal.
        const std::optional<std::uint64_t> last =
            dash == std::string_view::npos ? first : whole_number(item.substr(dash + 1));
        if (!first || !last)
            return std::string("\"").append(item).append("\" is not a column number or a range of them (2, 5-7)");
        if (*first == 0 || *last == 0) return "columns are numbered from 1";
        if (*last < *first) return std::string("the range ").append(item).append(" runs backwards");
        columns.ranges.push_back({*first, *last});
        start = comma + 1;
    }
    return std::nullopt;
}

// "STAT" or "STAT=COLUMNS": splits off the columns.
std::optional<std::string> read_choice_columns(std::string_view value, std::string_view& head,
                                               column_selection& columns) {
    const std::size_t equals = value.find('=');
    head = value.substr(0, equals);
    // Without "=" the selection stays empty, which means every column. "sum=" does not get that
    // meaning: `read_columns` refuses the empty list.
    if (equals == std::string_view::npos) return std::nullopt;
    return read_columns(value.substr(equals + 1), columns);
}

// Why `name` names no statistic.
std::string unknown_statistic_reason(std::string_view name) {
    const std::string_view percentile_word = statistic_names[static_cast<std::size_t>(statistic::percentile)];
    if (name.starts_with(percentile_word)) return "a percentile is p and a percent from 0 to 100 (p90, p2.5)";
    return "the statistic is one of " + statistic_names_listed();
}

// "mean,min,p90": the statistics in their order. A statistic named twice is refused: its two
// columns would bear one name, which a reader of the table cannot tell apart.
std::optional<std::string> read_statistic(std::string_view value, column_options::statistic_choice& choice) {
    std::string_view names;
    if (std::optional<std::string> reason = read_choice_columns(value, names, choice.columns)) return reason;
    for (std::size_t start = 0; start <= names.size();) {
        const std::size_t comma = std::min(names.find(',', start), names.size());
        const std::string_view name = names.substr(start, comma - start);
        const std::optional<chosen_statistic> named = statistic_named(name);
        if (!named) return unknown_statistic_reason(name);
        // The comparison is between the statistics as read, not their spelling in the argument.
        if (std::find(choice.chosen.begin(), choice.chosen.end(), *named) != choice.chosen.end())
            return name_of(*named).append(" is named twice");
        choice.chosen.push_back(*named);
        start = comma + 1;
    }
    return std::nullopt;
}

// True when the choices of `later` name every column that `columns` names.
bool named_again(const column_selection& columns, std::span<const column_options::statistic_choice> later) {
    const auto names_all = [](const column_options::statistic_choice& c) { return c.columns.ranges.empty(); };
    if (std::any_of(later.begin(), later.end(), names_all)) return true;
    // Every column is wanted here, and no later choice names them all. As the table's width is not
    // known, a list of ranges cannot be taken to cover it.
    if (columns.ranges.empty()) return false;
    for (const column_selection::range& r : columns.ranges) {
        // Walks from the range's first column over the later ranges that hold it.
        for (std::uint64_t column = r.first;;) {
            std::optional<std::uint64_t> reach;
            for (const column_options::statistic_choice& c : later) {
                for (const column_selection::range& l : c.columns.ranges) {
                    // The farthest end among the ranges that hold `column` is kept. For 2-7
                    // against later 2-4 and 5-9, column 2 reaches 4, then column 5 reaches 9, and
                    // the range is covered though neither covers it alone.
                    if (l.first <= column && column <= l.last) reach = std::max(reach.value_or(0), l.last);
                }
            }
            if (!reach) return false;
            if (*reach >= r.last) break;
            // This cannot overflow, since `*reach` is below `r.last` here, and it always moves
            // forward, so the walk ends.
            column = *reach + 1;
        }
    }
    return true;
}

// "N" or "P%", P with at most four decimals and at most 100.
std::optional<std::string> read_minimum(std::string_view value, column_options::minimum_choice& choice) {
    std::string_view amount;
    if (std::optional<std::string> reason = read_choice_columns(value, amount, choice.columns)) return reason;
    valid_minimum& minimum = choice.minimum;
    if (!amount.ends_with('%')) {
        const std::optional<std::uint64_t> count = whole_number(amount);
        if (!count) return "a count of valid values (20) or a share of the rows of a block (75%)";
        minimum.values = *count;
        return std::nullopt;
    }
    amount.remove_suffix(1);
    const std::size_t point = amount.find('.');
    const std::string_view whole = amount.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : amount.substr(point + 1);
    const std::optional<std::uint64_t> units = whole_number(whole);
    const std::optional<std::uint64_t> decimals = fraction.empty() ? 0 : whole_number(fraction);
    // A point needs digits on both sides: "75.%" and ".5%" are both refused. The limit of four
    // decimals also keeps the scaling below within bounds.
    if (!units || !decimals || (point != std::string_view::npos && fraction.empty()) || fraction.size() > 4)
        return "a share is a percentage with at most four decimals (75%, 66.7%)";
    std::uint64_t scaled_fraction = *decimals;
    // Scales the decimals to ten-thousandths of a percent by the number of digits written, so
    // leading zeros count: "66.7%" gives 7000, "66.07%" gives 700.
    for (std::size_t k = fraction.size(); k < 4; ++k) scaled_fraction *= 10;
    // Checked before the multiplication below, which a huge whole part could otherwise overflow.
    if (*units > 100 || (*units == 100 && scaled_fraction > 0)) return "a share is at most 100%";
    minimum.is_share = true;
    minimum.percent_units = *units * valid_minimum::percent_scale + scaled_fraction;
    return std::nullopt;
}

}  // namespace

bool column_selection::names(std::uint64_t column) const {
    if (ranges.empty()) return true;
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const range& r) { return column >= r.first && column <= r.last; });
}

// Gives 0 for an empty selection, so a choice for every column never raises the maximum in
// `highest_column`.
std::uint64_t column_selection::highest() const {
    std::uint64_t highest = 0;
    for (const range& r : ranges) highest = std::max(highest, r.last);
    return highest;
}

std::uint64_t column_options::highest_column() const {
    std::uint64_t highest = 0;
    for (const statistic_choice& c : statistics) highest = std::max(highest, c.columns.highest());
    for (const minimum_choice& c : minimums) highest = std::max(highest, c.columns.highest());
    return highest;
}

column_rules column_options::rules_for(std::size_t column_count) const {
    // With no choice of a kind, its vector stays empty instead of holding one default per column.
    std::vector<std::vector<chosen_statistic>> shown(statistics.empty() ? 0 : column_count);
    std::vector<valid_minimum> least(minimums.empty() ? 0 : column_count);
    for (std::size_t k = 0; k < column_count; ++k) {
        for (const statistic_choice& c : statistics)
            if (c.columns.names(k + 1)) shown[k] = c.chosen;
        for (const minimum_choice& c : minimums)
            if (c.columns.names(k + 1)) least[k] = c.minimum;
    }
    return column_rules(std::move(shown), std::move(least));
}

// The pointer refers into `statistics` and is invalid once that vector grows or is destroyed.
const column_options::statistic_choice* column_options::several_in_a_column() const {
    for (std::size_t k = 0; k < statistics.size(); ++k) {
        const std::span<const statistic_choice> later = std::span(statistics).subspan(k + 1);
        if (statistics[k].chosen.size() > 1 && !named_again(statistics[k].columns, later)) return &statistics[k];
    }
    return nullptr;
}

std::optional<option_error> read_statistic_choice(std::string_view value, column_options& options) {
    column_options::statistic_choice choice;
    choice.given = value;
    if (std::optional<std::string> reason = read_statistic(value, choice))
        return option_error{"--stat", std::string(value), *reason};
    options.statistics.push_back(choice);
    return std::nullopt;
}

std::optional<option_error> read_minimum_choice(std::string_view value, column_options& options) {
    column_options::minimum_choice choice;
    if (std::optional<std::string> reason = read_minimum(value, choice))
        return option_error{"--min-valid", std::string(value), *reason};
    options.minimums.push_back(choice);
    return std::nullopt;
}

// Stops at the first bad value; the choices read before it remain in `options`.
std::optional<option_error> read_column_options(const std::vector<std::string_view>& statistics,
                                                const std::vector<std::string_view>& minimums,
                                                column_options& options) {
    for (const std::string_view value : statistics) {
        if (std::optional<option_error> error = read_statistic_choice(value, options)) return error;
    }
    for (const std::string_view value : minimums) {
        if (std::optional<option_error> error = read_minimum_choice(value, options)) return error;
    }
    return std::nullopt;
}

// `month` is written only on success, after the range check that makes the narrowing cast
// lossless.
std::optional<option_error> read_year_start(std::string_view text, int& month) {
    const std::optional<std::uint64_t> value = whole_number(text);
    if (!value || *value < 1 || *value > 12)
        return option_error{"--year-start", std::string(text), "a month from 1 to 12"};
    month = static_cast<int>(*value);
    return std::nullopt;
}

std::string_view calendar_period_name(block_period period) {
    switch (period) {
    case block_period::day: return "day";
    case block_period::month: return "month";
    case block_period::year: return "year";
    case block_period::rows: break;
    }
    return {};
}

std::optional<block_period> calendar_word(std::string_view text) {
    std::string word;
    for (const char c : text) word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    // Drops a single plural "s", so "Days" becomes "day" while "dayss" matches nothing.
    if (word.size() > 1 && word.back() == 's') word.pop_back();
    // Blocks of rows are left out because their name is empty and would match an empty argument.
    for (const block_period period : {block_period::day, block_period::month, block_period::year}) {
        if (word == calendar_period_name(period)) return period;
    }
    return std::nullopt;
}

}  // namespace stepavg
