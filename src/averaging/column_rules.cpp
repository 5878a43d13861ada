/*
 * Answers questions about the whole rule set by scanning its two lists; an empty list answers as
 * the defaults do.
 */
#include "averaging/column_rules.hpp"

#include <algorithm>

namespace stepavg {

// Goes by content, not length, so means listed explicitly still count as default.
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

// A plain minimum of 0 or 1 gates nothing; a share gates at any size, even 0 `percent_units`.
bool column_rules::gate_values() const {
    return std::any_of(minimums.begin(), minimums.end(), [](const valid_minimum& m) { return !m.is_default(); });
}

}  // namespace stepavg
