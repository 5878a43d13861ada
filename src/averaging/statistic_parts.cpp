#include "averaging/statistic_parts.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace stepavg {

namespace {

template <typename T>
void grow(std::vector<T>& quantity, std::size_t count, const T& value) {
    if (count > quantity.capacity()) quantity.reserve(std::max(count, 2 * quantity.capacity()));
    quantity.resize(count, value);
}

// The order of the values as unsigned integers: ascending, and -0 before +0, so that the order,
// and the value picked, never depends on where a zero came from (a NaN is never held).
constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
std::uint64_t order_key(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & sign_bit) != 0 ? ~bits : bits | sign_bit;
}

bool goes_before(double a, double b) { return order_key(a) < order_key(b); }

}  // namespace

kept_quantities kept_for(const column_rules& rules, std::size_t column_count, bool exact_sums) {
    kept_quantities kept;
    if (!exact_sums) return kept;
    // The columns beyond those named show the mean.
    kept.exact_sums =
        rules.shows_any(statistic::mean) || rules.shows_any(statistic::sum) || column_count > rules.columns_named();
    kept.moments = rules.shows_any(statistic::std);
    kept.ends = rules.shows_any(statistic::first) || rules.shows_any(statistic::last);
    if (rules.shows_any(statistic::median) || rules.shows_any(statistic::percentile)) {
        kept.values.assign(std::min(column_count, rules.columns_named()), false);
        for (std::size_t k = 0; k < kept.values.size(); ++k) {
            for (const chosen_statistic& shown : rules.statistics_of(k))
                if (shown.kind == statistic::median || shown.kind == statistic::percentile) kept.values[k] = true;
        }
    }
    return kept;
}

bool statistic_parts::start(const kept_quantities& kept, std::size_t column_count) {
    try {
        kept_ = kept;
    } catch (const std::bad_alloc&) {
        return false;
    }
    clear();
    return reach(column_count);
}

bool statistic_parts::reach(std::size_t count) {
    if (count <= reached_) return true;
    try {
        if (kept_.exact_sums) grow(sums_, count, exact_sum{});
        if (kept_.moments) grow(moments_, count, exact_moments{});
        if (kept_.ends) {
            grow(first_, count, none);
            grow(last_, count, none);
        }
        if (!kept_.values.empty()) grow(values_, std::min(count, kept_.values.size()), std::vector<double>{});
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    reached_ = count;
    return true;
}

void statistic_parts::add_rows_but_sums(std::span<const double> values, std::size_t row_length,
                                        std::size_t row_stride) {
    if (!keeps_more_than_sums()) return;
    for (std::size_t first = 0; first + row_length <= values.size(); first += row_stride) {
        for (std::size_t k = 0; k < row_length; ++k) {
            const double value = values[first + k];
            if (!(value > missing_value_threshold)) continue;
            if (kept_.moments) moments_[k].add(value);
            if (kept_.ends) {
                if (std::isnan(first_[k])) first_[k] = value;
                last_[k] = value;
            }
            if (!values_.empty() && kept_.values_of(k)) hold(k, value);
        }
    }
}

void statistic_parts::hold(std::size_t column, double value) {
    std::vector<double>& held = values_[column];
    if (held.size() == held.capacity() && !grow_values(held)) {
        beyond_bound_ = true;
        return;
    }
    held.push_back(value);
}

bool statistic_parts::grow_values(std::vector<double>& held) {
    // The room is what the bound counts: doubled as a vector grows, but never beyond the bound.
    constexpr std::size_t most_values = most_block_value_bytes / sizeof(double);
    const std::size_t room = held.capacity();
    const std::size_t wanted = std::min(std::max<std::size_t>(16, 2 * room), room + (most_values - room_held_));
    if (wanted <= room) return false;
    held.reserve(wanted);
    room_held_ += wanted - room;
    return true;
}

void statistic_parts::clear() {
    for (std::size_t k = 0; k < sums_.size(); ++k) sums_[k].clear();
    for (std::size_t k = 0; k < moments_.size(); ++k) moments_[k] = exact_moments{};
    std::fill(first_.begin(), first_.end(), none);
    std::fill(last_.begin(), last_.end(), none);
    for (std::vector<double>& held : values_) held.clear();
    beyond_bound_ = false;
}

void statistic_parts::merge_after(std::size_t column, const statistic_parts& later) {
    if (kept_.exact_sums) sums_[column].merge(later.sums_[column]);
    if (kept_.moments) moments_[column].merge(later.moments_[column]);
    if (kept_.ends) {
        if (std::isnan(first_[column])) first_[column] = later.first_[column];
        if (!std::isnan(later.last_[column])) last_[column] = later.last_[column];
    }
}

bool statistic_parts::copy_from(const statistic_parts& other) {
    try {
        *this = other;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // The copies have room of their own.
    room_held_ = 0;
    for (const std::vector<double>& held : values_) room_held_ += held.capacity();
    return true;
}

std::optional<double> statistic_parts::first(std::size_t column) const {
    if (std::isnan(first_[column])) return std::nullopt;
    return first_[column];
}

std::optional<double> statistic_parts::last(std::size_t column) const {
    if (std::isnan(last_[column])) return std::nullopt;
    return last_[column];
}

double percentile_of(std::span<double> values, double percent) {
    // The share first, then the rank, as numpy computes them, for the same double.
    const double rank = static_cast<double>(values.size() - 1) * (percent / 100.0);
    const double lower_rank = std::floor(rank);
    const auto lower = static_cast<std::size_t>(lower_rank);
    // Only the two values around the rank are needed, not the whole order: each is found in
    // time linear in the block.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lower), values.end(), goes_before);
    const double below = values[lower];
    const double fraction = rank - lower_rank;
    if (fraction == 0.0 || lower + 1 >= values.size()) return below;
    const double above =
        *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(lower) + 1, values.end(), goes_before);
    if (below == above) return below;
    // Between an infinity and a value, every point but the value's end is that infinity (the
    // difference would make an infinity less an infinity, a NaN, from one side).
    if (std::isinf(below)) return below;
    if (std::isinf(above)) return above;
    // From the nearer end, as numpy does, so that the value moves monotonically with the
    // fraction and meets each end exactly.
    const double difference = above - below;
    return fraction < 0.5 ? below + difference * fraction : above - difference * (1.0 - fraction);
}

}  // namespace stepavg
