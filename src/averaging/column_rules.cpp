#include "averaging/column_rules.hpp"

#include <algorithm>

namespace stepavg {

std::optional<statistic> statistic_named(std::string_view name) {
    const auto* found = std::find(statistic_names.begin(), statistic_names.end(), name);
    if (found == statistic_names.end()) return std::nullopt;
    return static_cast<statistic>(found - statistic_names.begin());
}

std::string statistic_names_listed() {
    std::string text;
    for (std::size_t k = 0; k < statistic_count; ++k) {
        if (k > 0) text.append(k + 1 == statistic_count ? " and " : ", ");
        text.append(statistic_names[k]);
    }
    return text;
}

bool column_rules::are_default() const {
    return std::all_of(statistics.begin(), statistics.end(), [](statistic s) { return s == statistic::mean; }) &&
           !gate_values();
}

bool column_rules::need_extremes() const {
    return std::any_of(statistics.begin(), statistics.end(),
                       [](statistic s) { return s == statistic::min || s == statistic::max; });
}

bool column_rules::any_share() const {
    return std::any_of(minimums.begin(), minimums.end(), [](const valid_minimum& m) { return m.is_share; });
}

bool column_rules::gate_values() const {
    return std::any_of(minimums.begin(), minimums.end(), [](const valid_minimum& m) { return !m.is_default(); });
}

}  // namespace stepavg
