/*
 * Translates statistics to and from their names and answers what each column shows. A column
 * without a list of its own, or with an empty one, shows the single plain statistic;
 * statistics_of() holds that rule, and the field list, the field count and the test for defaults
 * build on it. Names are found by position in statistic_names, so its order must match the values
 * of the statistic enum.
 */
#include "averaging/column_rules.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace stepavg {

namespace {

constexpr chosen_statistic plain_statistic{};

// "90", "2.5", "100": decimal digits with at most one point, between digits.
bool is_plain_decimal(std::string_view text) {
    const std::size_t point = text.find('.');
    const auto all_digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Both sides of the point need a digit, so ".5" and "5." are refused; in "1.2.3" the second
    // point falls into the right-hand part and fails there.
    if (point == std::string_view::npos) return all_digits(text);
    return all_digits(text.substr(0, point)) && all_digits(text.substr(point + 1));
}

}  // namespace

std::string name_of(const chosen_statistic& shown) {
    std::string name(statistic_names[static_cast<std::size_t>(shown.kind)]);
    if (shown.kind != statistic::percentile) return name;
    char digits[32];
    // Fixed format without a precision writes the fewest digits that read back as the same number,
    // so 90 gives "90" and 2.5 gives "2.5", which statistic_named() reads again.
    const auto written = std::to_chars(digits, digits + sizeof digits, shown.percent, std::chars_format::fixed);
    return name.append(digits, written.ptr);
}

std::optional<chosen_statistic> statistic_named(std::string_view name) {
    const std::string_view percentile_word = statistic_names[static_cast<std::size_t>(statistic::percentile)];
    if (name.starts_with(percentile_word)) {
        const std::string_view amount = name.substr(percentile_word.size());
        // Checked before from_chars, which would also take "-5", "1e1" or "nan"; a NaN would even
        // pass the test against 100 below. The percentile word without a number ends here too, as
        // its amount is empty.
        if (!is_plain_decimal(amount)) return std::nullopt;
        double percent = 0.0;
        const auto read = std::from_chars(amount.data(), amount.data() + amount.size(), percent);
        if (read.ec != std::errc{} || read.ptr != amount.data() + amount.size() || percent > 100.0) return std::nullopt;
        return chosen_statistic{statistic::percentile, percent};
    }
    const auto* found = std::find(statistic_names.begin(), statistic_names.end(), name);
    if (found == statistic_names.end()) return std::nullopt;
    return chosen_statistic{static_cast<statistic>(found - statistic_names.begin())};
}

std::string statistic_names_listed() {
    std::string text;
    for (std::size_t k = 0; k < statistic_count; ++k) {
        // The last name is joined by "and", those between by commas; the N after the percentile
        // word stands for the number that must follow it.
        if (k > 0) text.append(k + 1 == statistic_count ? " and " : ", ");
        text.append(statistic_names[k]);
        if (static_cast<statistic>(k) == statistic::percentile) text.push_back('N');
    }
    return text;
}

column_rules::column_rules(std::vector<std::vector<chosen_statistic>> statistics, std::vector<valid_minimum> minimums)
    : statistics_(std::move(statistics)), minimums_(std::move(minimums)) {
    // Reads the members, since the parameters are already moved from. An empty list inside
    // `statistics` still adds one plain field, but columns beyond its end add none, so
    // named_fields_ covers the listed columns only.
    for (std::size_t k = 0; k < statistics_.size(); ++k) {
        for (const chosen_statistic& shown : statistics_of(k)) named_fields_.push_back({k, shown});
    }
}

std::span<const chosen_statistic> column_rules::statistics_of(std::size_t column) const {
    // The span points at a constant that outlives every call; the one returned below points into
    // statistics_ and lasts only as long as that does.
    if (column >= statistics_.size() || statistics_[column].empty()) return {&plain_statistic, 1};
    return statistics_[column];
}

// Each column past the lists counts as one field: 5 columns with lists of 2, 0 and 1 statistics
// give 2 + 2 + 1 + 1 = 6.
std::size_t column_rules::field_count(std::size_t column_count) const {
    const std::size_t named = std::min(column_count, statistics_.size());
    std::size_t fields = column_count - named;
    for (std::size_t k = 0; k < named; ++k) fields += statistics_of(k).size();
    return fields;
}

// Goes by the effect, not by whether anything was given: a column that lists just the plain
// statistic, or a minimum equal to its default, still counts as default.
bool column_rules::are_default() const {
    for (std::size_t k = 0; k < statistics_.size(); ++k) {
        const std::span<const chosen_statistic> shown = statistics_of(k);
        if (shown.size() != 1 || shown.front() != plain_statistic) return false;
    }
    return !gate_values();
}

bool column_rules::several_in_a_column() const {
    return std::any_of(statistics_.begin(), statistics_.end(),
                       [](const std::vector<chosen_statistic>& shown) { return shown.size() > 1; });
}

bool column_rules::shows_any(statistic kind) const {
    return std::any_of(named_fields_.begin(), named_fields_.end(),
                       [&](const result_field& f) { return f.shown.kind == kind; });
}

bool column_rules::any_share() const {
    return std::any_of(minimums_.begin(), minimums_.end(), [](const valid_minimum& m) { return m.is_share; });
}

bool column_rules::gate_values() const {
    return std::any_of(minimums_.begin(), minimums_.end(), [](const valid_minimum& m) { return !m.is_default(); });
}

}  // namespace stepavg
