#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "averaging/column_rules.hpp"
#include "averaging/exact_moments.hpp"
#include "averaging/exact_sum.hpp"
#include "common/table_constants.hpp"
#include "reading/kernels/reading_kernels.hpp"

namespace stepavg {

// What a run keeps of the valid values of each column beyond their count, for the statistics
// that its columns show: the exact sum (mean, sum), the exact moments (std), the first and the
// last value (first, last), the values themselves (median, pN) in the columns that show those.
struct kept_quantities {
    bool exact_sums = false;
    bool moments = false;
    bool ends = false;
    std::vector<bool> values;  // per column; empty: in none

    bool any() const { return exact_sums || moments || ends || !values.empty(); }
    bool values_of(std::size_t column) const { return column < values.size() && values[column]; }
};

// What `rules` ask for a table of `column_count` columns whose sums are exact (`exact_sums`):
// in every run but the plain one; the exact sums themselves only where a column shows a mean
// or a sum.
kept_quantities kept_for(const column_rules& rules, std::size_t column_count, bool exact_sums);

// A block's values of the columns that show a median or a percentile are held up to this many
// bytes in all: a block beyond them cannot be written.
inline constexpr std::size_t most_block_value_bytes = std::size_t{256} << 20;

// The kept quantities of some valid values per column: of one block, or of several blocks
// merged in file order. A column not kept up front is made as the values reach it.
class statistic_parts {
public:
    // Starts with nothing kept; start() sets what is.
    statistic_parts() = default;

    // Keeps `kept` of the first `column_count` columns, from no value; false without memory.
    [[nodiscard]] bool start(const kept_quantities& kept, std::size_t column_count);
    const kept_quantities& kept() const { return kept_; }

    // Makes sure that the first `count` columns have their quantities; false without memory.
    [[nodiscard]] bool reach(std::size_t count);
    std::size_t reached() const { return reached_; }

    // A valid value of `column` (reached) joins.
    void add(std::size_t column, double value) {
        if (kept_.exact_sums) sums_[column].add(value);
        if (kept_.moments) moments_[column].add(value);
        if (kept_.ends) {
            if (std::isnan(first_[column])) first_[column] = value;
            last_[column] = value;
        }
        if (!keys_.empty() && kept_.values_of(column)) hold(column, value);
    }
    // The valid values of rows of the first `row_length` columns, each row `row_stride` values
    // after the one before, in their order, to every quantity but the exact sums, which a row
    // kernel adds (add_rows_exactly() into sums()); `values` ends with the last row. The keys of
    // the values of a median are written by the kernel of `kernels`.
    void add_rows_but_sums(std::span<const double> values, std::size_t row_length, std::size_t row_stride,
                           const reading_kernels& kernels);
    // The exact sums, one per column reached, for a row kernel.
    exact_sum* sums() { return sums_.data(); }

    // Back to no value, the room kept.
    void clear();
    // Column `column` of `later`, values that came behind these, joins them: sums and moments
    // exactly, the last value from `later` where it has one. The values are not merged: they
    // are a block's alone.
    void merge_after(std::size_t column, const statistic_parts& later);
    // Becomes a copy of `other` (of the same kept quantities); false without memory.
    [[nodiscard]] bool copy_from(const statistic_parts& other);

    const exact_sum& sum(std::size_t column) const { return sums_[column]; }
    const exact_moments& moments(std::size_t column) const { return moments_[column]; }
    // The first and last valid values; nothing where none came.
    std::optional<double> first(std::size_t column) const;
    std::optional<double> last(std::size_t column) const;
    // The order keys (order_key()) of the values held of a column that shows a median or a
    // percentile, in the values' order until a percentile is taken of them (percentile_of()
    // moves them).
    std::span<std::int64_t> keys(std::size_t column) { return {keys_[column].data(), key_counts_[column]}; }
    std::span<const std::int64_t> keys(std::size_t column) const { return {keys_[column].data(), key_counts_[column]}; }
    // True once the values of the block went beyond most_block_value_bytes (the room that
    // holds them counted): those beyond are not held, and the block is not to be written.
    bool values_beyond_bound() const { return beyond_bound_; }

private:
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();
    void hold(std::size_t column, double value);
    // More room for a column's values, within the bound; false where none is left.
    bool grow_values(std::vector<std::int64_t>& held);
    // The valid values of the rows to the moments and the ends.
    void add_rows_to_moments_and_ends(std::span<const double> values, std::size_t row_length, std::size_t row_stride);
    // The valid values of the rows to the keys of their columns, where the room of each column
    // holds them all without growing; false, nothing held, where one does not.
    bool hold_rows_in_room(std::span<const double> values, std::size_t row_length, std::size_t row_stride,
                           const reading_kernels& kernels);
    bool keeps_more_than_sums() const { return kept_.moments || kept_.ends || !keys_.empty(); }

    kept_quantities kept_;
    std::size_t reached_ = 0;
    std::vector<exact_sum> sums_;
    std::vector<exact_moments> moments_;
    // NaN where no valid value came: a valid value is never a NaN (it fails the missing test).
    std::vector<double> first_;
    std::vector<double> last_;
    // Per column that holds values: the room for its keys (the vector's size, all of it
    // written only as far as the count of keys held), which stays from block to block.
    std::vector<std::vector<std::int64_t>> keys_;
    std::vector<std::size_t> key_counts_;
    // The columns that hold values, in order.
    std::vector<std::size_t> key_columns_;
    // Where each column's keys are, for the kernel that writes them: set for each rows added.
    std::vector<std::int64_t*> key_rooms_;
    // The room of every column's keys.
    std::size_t room_held_ = 0;
    bool beyond_bound_ = false;
};

// The value at `percent` (0 to 100) of the values whose order keys are `keys` (at least one), by
// linear interpolation between the closest ranks of their ascending order (-0 before +0): rank
// h = (n - 1) * (percent / 100), between x[floor(h)] and the value above, as numpy, pandas and R
// take it by default (p50 is the median), ranked by the kernel of `kernels`. The keys are moved
// about, none lost: another percentile may be taken of them.
double percentile_of(std::span<std::int64_t> keys, double percent, const reading_kernels& kernels);

// The point at `fraction` (above 0, below 1) of the way from `below` to `above` (not less), as
// numpy's linear interpolation takes it: from the nearer end, so that the value moves
// monotonically with the fraction and meets each end exactly; with its signs of zero (between
// -0 and +0, +0), and next to an infinity, that infinity.
double interpolated(double below, double above, double fraction);

}  // namespace stepavg
