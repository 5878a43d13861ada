/*
 * Keeps, column by column, what the statistics of a block need beyond a count, and works out
 * percentiles. kept_for() turns the rules into a set of quantities, start() takes that set and
 * reach() sizes the vectors to it, so both come before values are added. Order keys go into rooms
 * that outlive clear() and share one bound in bytes: whole rows through a kernel where the room
 * suffices, else value by value through hold(). NaN marks a column's first and last value as not
 * yet come.
 */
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
    // At least doubling keeps repeated growth by a column or so cheap: with room for 4, a count of
    // 5 reserves 8. The resize then fills only the new places with `value`.
    if (count > quantity.capacity()) quantity.reserve(std::max(count, 2 * quantity.capacity()));
    quantity.resize(count, value);
}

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
        // Columns beyond those named need no entry, as values_of() answers false there. With 5
        // columns named and 3 in the table, 3 entries are made.
        kept.values.assign(std::min(column_count, rules.columns_named()), false);
        // shows_any() tells only that some column shows one; this finds which, so that other
        // columns hold no keys.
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
    try {
        key_columns_.clear();
        for (std::size_t k = 0; k < kept.values.size(); ++k)
            if (kept.values[k]) key_columns_.push_back(k);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Empties what an earlier use left; reach() then appends fresh entries, and reads kept_, which
    // must be set by now.
    clear();
    return reach(column_count);
}

// Entries already there keep their values, so columns may be added in the middle of a block.
bool statistic_parts::reach(std::size_t count) {
    if (count <= reached_) return true;
    try {
        if (kept_.exact_sums) grow(sums_, count, exact_sum{});
        if (kept_.moments) grow(moments_, count, exact_moments{});
        if (kept_.ends) {
            grow(first_, count, none);
            grow(last_, count, none);
        }
        if (!kept_.values.empty()) {
            const std::size_t columns = std::min(count, kept_.values.size());
            grow(keys_, columns, std::vector<std::int64_t>{});
            grow(key_counts_, columns, std::size_t{0});
            grow(key_rooms_, columns, static_cast<std::int64_t*>(nullptr));
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // Set only once every vector has grown: after a failure the old count stands, and a later call
    // tries again.
    reached_ = count;
    return true;
}

void statistic_parts::add_rows_but_sums(std::span<const double> values, std::size_t row_length, std::size_t row_stride,
                                        const reading_kernels& kernels) {
    // Moments and ends are added in either case; only the keys have a fast and a slow way.
    if (kept_.moments || kept_.ends) add_rows_to_moments_and_ends(values, row_length, row_stride);
    if (keys_.empty() || hold_rows_in_room(values, row_length, row_stride, kernels)) return;
    // Value by value, each column's room grown as it fills, as add() holds them.
    for (std::size_t first = 0; first + row_length <= values.size(); first += row_stride) {
        for (std::size_t k = 0; k < row_length; ++k) {
            const double value = values[first + k];
            if (value > missing_value_threshold && kept_.values_of(k)) hold(k, value);
        }
    }
}

void statistic_parts::add_rows_to_moments_and_ends(std::span<const double> values, std::size_t row_length,
                                                   std::size_t row_stride) {
    // A loop for each, without a test of what is kept in it.
    for (std::size_t first = 0; kept_.moments && first + row_length <= values.size(); first += row_stride) {
        for (std::size_t k = 0; k < row_length; ++k) {
            const double value = values[first + k];
            if (value > missing_value_threshold) moments_[k].add(value);
        }
    }
    for (std::size_t first = 0; kept_.ends && first + row_length <= values.size(); first += row_stride) {
        for (std::size_t k = 0; k < row_length; ++k) {
            const double value = values[first + k];
            // Written as a negation so that a NaN is skipped too, which keeps NaN free to mean "no
            // value yet" in first_ and last_.
            if (!(value > missing_value_threshold)) continue;
            if (std::isnan(first_[k])) first_[k] = value;
            last_[k] = value;
        }
    }
}

// The room of every key column is tested before the kernel writes, so a false return leaves the
// keys untouched and the caller can add the same rows again without doubling any.
bool statistic_parts::hold_rows_in_room(std::span<const double> values, std::size_t row_length, std::size_t row_stride,
                                        const reading_kernels& kernels) {
    if (values.size() < row_length) return true;
    // The last row need not be followed by a full stride: 13 values in rows of 3, 5 apart, give
    // (13 - 3) / 5 + 1 = 3 rows.
    const std::size_t rows = (values.size() - row_length) / row_stride + 1;
    std::size_t columns = 0;
    for (const std::size_t k : key_columns_) {
        // key_columns_ ascends, so the columns after this one are out of reach as well.
        if (k >= row_length || k >= keys_.size()) break;
        // Counts missing values as if they took room, since how many are valid is not known yet.
        if (keys_[k].size() - key_counts_[k] < rows) return false;
        key_rooms_[k] = keys_[k].data();
        ++columns;
    }
    kernels.hold_row_keys(values.data(), {rows, row_length, row_stride},
                          {key_columns_.data(), columns, key_rooms_.data(), key_counts_.data()});
    return true;
}

void statistic_parts::hold(std::size_t column, double value) {
    std::vector<std::int64_t>& held = keys_[column];
    std::size_t& count = key_counts_[column];
    // False means the bound is reached; lack of memory leaves as std::bad_alloc instead. The value
    // is dropped, and the flag stays until clear().
    if (count == held.size() && !grow_values(held)) {
        beyond_bound_ = true;
        return;
    }
    held[count++] = order_key(value);
}

bool statistic_parts::grow_values(std::vector<std::int64_t>& held) {
    // The room is what the bound counts: doubled as it grows, but never beyond the bound.
    constexpr std::size_t most_values = most_block_value_bytes / sizeof(std::int64_t);
    const std::size_t room = held.size();
    // An empty room becomes 16, then 32, 64 and so on; a room of 16 with only 10 places left under
    // the bound becomes 26. With none left, `wanted` equals `room`.
    const std::size_t wanted = std::min(std::max<std::size_t>(16, 2 * room), room + (most_values - room_held_));
    if (wanted <= room) return false;
    held.reserve(wanted);
    held.resize(wanted);
    // Counted after the allocation, so that a throw leaves the total right.
    room_held_ += wanted - room;
    return true;
}

void statistic_parts::clear() {
    for (std::size_t k = 0; k < sums_.size(); ++k) sums_[k].clear();
    for (exact_moments& moments : moments_) moments.clear();
    std::fill(first_.begin(), first_.end(), none);
    std::fill(last_.begin(), last_.end(), none);
    // Only the counts go back to zero: the rooms stay, and room_held_ goes on counting them.
    std::fill(key_counts_.begin(), key_counts_.end(), std::size_t{0});
    beyond_bound_ = false;
}

void statistic_parts::merge_after(std::size_t column, const statistic_parts& later) {
    if (kept_.exact_sums) sums_[column].merge(later.sums_[column]);
    if (kept_.moments) moments_[column].merge(later.moments_[column]);
    if (kept_.ends) {
        // Earlier values win for the first, later ones for the last, so chunks must be merged in
        // file order.
        if (std::isnan(first_[column])) first_[column] = later.first_[column];
        if (!std::isnan(later.last_[column])) last_[column] = later.last_[column];
    }
}

// The pointers copied in key_rooms_ still lead to the rooms of `other`; hold_rows_in_room() sets
// them anew before the kernel uses them.
bool statistic_parts::copy_from(const statistic_parts& other) {
    try {
        *this = other;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // The copies have room of their own, all of which takes keys.
    room_held_ = 0;
    for (std::vector<std::int64_t>& held : keys_) {
        // Stays within the capacity, so nothing is moved; the places added lie behind the keys
        // counted in key_counts_.
        held.resize(held.capacity());
        room_held_ += held.size();
    }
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

// An empty `keys` would make size() - 1 wrap around. Four keys at 50 percent give rank 3 * 0.5 =
// 1.5: halfway between the second and third values.
double percentile_of(std::span<std::int64_t> keys, double percent, const reading_kernels& kernels) {
    // The share first, then the rank, as numpy computes them, for the same double.
    const double rank = static_cast<double>(keys.size() - 1) * (percent / 100.0);
    const double lower_rank = std::floor(rank);
    const auto lower = static_cast<std::size_t>(lower_rank);
    // Only the two values around the rank are needed, not the whole order.
    const ranked_keys around = kernels.keys_at_rank(keys.data(), keys.size(), lower);
    const double below = value_of_order_key(around.at_rank);
    const double fraction = rank - lower_rank;
    // On a whole rank, or at the last key, no value above is needed, so `around.above` is not
    // read.
    if (fraction == 0.0 || lower + 1 >= keys.size()) return below;
    return interpolated(below, value_of_order_key(around.above), fraction);
}

double interpolated(double below, double above, double fraction) {
    // Between an infinity and a value, every point but the value's end is that infinity (the
    // difference would make an infinity less an infinity, a NaN, from one side).
    if (std::isinf(below)) return below;
    if (std::isinf(above)) return above;
    // Equal values too take the formula, which keeps them but for zeros: -0 + (+0) is +0.
    const double difference = above - below;
    // From 10 to 20, a fraction of 0.25 gives 10 + 10 * 0.25 = 12.5, and 0.75 gives 20 - 10 * 0.25
    // = 17.5.
    return fraction < 0.5 ? below + difference * fraction : above - difference * (1.0 - fraction);
}

}  // namespace stepavg
