#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "averaging/statistic_parts.hpp"
#include "common/row_date.hpp"
#include "common/table_constants.hpp"
#include "reading/kernels/reading_kernels.hpp"

namespace stepavg {

// The valid values of one column over some rows. Counts are 64-bit so that no table is too
// long for its overall mean.
struct sum_and_count {
    double sum = 0.0;
    std::int64_t count = 0;
};

// The averaging state of the data columns, column 1 first: per column the block in progress
// and the totals of every written block. Each quantity is one array over the columns, so that
// a row is added with vector instructions. The data-column count may be given as any number,
// so accumulators are made as the values of the rows reach them: a column that no value
// reached is zero throughout, exactly as if it had been made at the start.
class column_accumulators {
public:
    // Made up front for every column up to this many; beyond, as values reach them.
    static constexpr std::size_t made_up_front = std::size_t{1} << 16;

    // The rows are added by the kernel of `kernels`.
    explicit column_accumulators(const reading_kernels& kernels = chosen_kernels());

    // False when the memory for the accumulators up front cannot be had. With `extremes`, the
    // least and the greatest valid value of each column are kept too, and the quantities of
    // `kept` (statistic_parts) where it asks for any.
    [[nodiscard]] bool start(std::size_t column_count, bool extremes = false, const kept_quantities& kept = {}) {
        extremes_ = extremes;
        sums_alone_ = kept.exact_sums && !kept.moments && !kept.ends && kept.values.empty();
        const std::size_t count = std::min(column_count, made_up_front);
        if (kept.any() && (!block_parts_.start(kept, count) || !total_parts_.start(kept, count))) return false;
        return reach(count);
    }
    bool keeps_extremes() const { return extremes_; }
    // The kernels that add the rows and rank the values of a median.
    const reading_kernels& kernels() const { return *kernels_; }
    bool keeps_parts() const { return block_parts_.kept().any(); }
    const kept_quantities& kept() const { return block_parts_.kept(); }

    // Makes sure that the first `count` columns have their accumulator; false without memory.
    [[nodiscard]] bool reach(std::size_t count) {
        if (count <= reached_) return true;
        try {
            for (auto* quantity : {&block_sums_, &total_sums_}) grow(*quantity, count, 0.0);
            for (auto* quantity : {&block_counts_, &total_counts_, &total_all_counts_})
                grow(*quantity, count, std::int64_t{0});
            if (extremes_) {
                for (auto* quantity : {&block_mins_, &total_mins_}) grow(*quantity, count, no_min);
                for (auto* quantity : {&block_maxs_, &total_maxs_}) grow(*quantity, count, no_max);
            }
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        if (keeps_parts() && (!block_parts_.reach(count) || !total_parts_.reach(count))) return false;
        reached_ = count;
        return true;
    }

    std::size_t reached() const { return reached_; }

    // A value enters the block of its column unless it marks a missing value.
    void add(std::size_t column, double value) {
        if (value > missing_value_threshold) {
            block_sums_[column] += value;
            ++block_counts_[column];
            if (extremes_) add_extreme(column, value);
            if (keeps_parts()) block_parts_.add(column, value);
        }
    }
    // The same for rows of values of the first `row_length` columns, each row `row_stride`
    // values after the one before; `values` ends with the last row. Where the sums are exact,
    // the kernel adds the rows to them instead of the sums in row order, which the run does not
    // show.
    void add_rows(std::span<const double> values, std::size_t row_length, std::size_t row_stride);

    sum_and_count block(std::size_t column) const { return {block_sums_[column], block_counts_[column]}; }
    sum_and_count total(std::size_t column) const { return {total_sums_[column], total_counts_[column]}; }
    // The valid values of every block that entered the totals, those that showed no value
    // among them: what a count, which every record shows, counts in the closing record.
    std::int64_t total_all_count(std::size_t column) const { return total_all_counts_[column]; }
    // The sum of the totals as the closing record shows it: exact and rounded once where the
    // run keeps exact sums, in block order otherwise.
    double total_sum(std::size_t column) const {
        return kept().exact_sums ? total_parts_.sum(column).rounded() : total_sums_[column];
    }
    // With extremes kept: the least and greatest valid values, of the block in progress and of
    // the blocks that entered the totals.
    double block_min(std::size_t column) const { return block_mins_[column]; }
    double block_max(std::size_t column) const { return block_maxs_[column]; }
    double total_min(std::size_t column) const { return total_mins_[column]; }
    double total_max(std::size_t column) const { return total_maxs_[column]; }

    // The block in progress enters the totals where `shown(k)` is true for its column k (its
    // record shows a value), and the next block starts from zero. A column not shown adds
    // nothing but a zero sum, as a block summed elsewhere hands it over.
    template <typename Shown>
    void close_block_shown(Shown shown) {
        for (std::size_t k = 0; k < reached_; ++k) {
            const bool is_shown = shown(k);
            total_sums_[k] += is_shown ? block_sums_[k] : 0.0;
            total_counts_[k] += is_shown ? block_counts_[k] : 0;
            total_all_counts_[k] += block_counts_[k];
            if (extremes_ && is_shown) {
                total_mins_[k] = std::min(total_mins_[k], block_mins_[k]);
                total_maxs_[k] = std::max(total_maxs_[k], block_maxs_[k]);
            }
            if (keeps_parts() && is_shown) merge_block_parts(total_parts_, k);
        }
        drop_block();
    }

    // A complete block enters the totals, and the next block starts from zero.
    void close_block() {
        // One pass that also clears: for narrow tables, two calls of a fill took longer.
        for (std::size_t k = 0; k < reached_; ++k) {
            total_sums_[k] += block_sums_[k];
            total_counts_[k] += block_counts_[k];
            block_sums_[k] = 0.0;
            block_counts_[k] = 0;
        }
    }

    // The block in progress of the first columns as one stretch each, to hand it on or take it
    // over: a block read elsewhere goes on here, and a block summed elsewhere enters the totals
    // as close_block() would take it.
    std::span<const double> block_sums() const { return {block_sums_.data(), reached_}; }
    std::span<const std::int64_t> block_counts() const { return {block_counts_.data(), reached_}; }
    void take_block(std::span<const double> sums, std::span<const std::int64_t> counts) {
        std::copy(sums.begin(), sums.end(), block_sums_.begin());
        std::copy(counts.begin(), counts.end(), block_counts_.begin());
    }
    // Hands the block in progress over to `sums` and `counts` (reached() each) and starts the
    // next one from zero; the totals stay as they are. One pass, as in close_block().
    void hand_over_block(double* sums, std::int64_t* counts) {
        for (std::size_t k = 0; k < reached_; ++k) {
            sums[k] = block_sums_[k];
            counts[k] = block_counts_[k];
            block_sums_[k] = 0.0;
            block_counts_[k] = 0;
        }
        if (keeps_parts()) block_parts_.clear();
    }
    // The block in progress starts again from zero.
    void drop_block() {
        std::fill_n(block_sums_.begin(), reached_, 0.0);
        std::fill_n(block_counts_.begin(), reached_, 0);
        if (extremes_) {
            std::fill_n(block_mins_.begin(), reached_, no_min);
            std::fill_n(block_maxs_.begin(), reached_, no_max);
        }
        // The exact sums alone are cleared inline, once per block.
        if (sums_alone_) {
            for (std::size_t k = 0; k < block_parts_.reached(); ++k) block_parts_.sums()[k].clear();
        } else if (keeps_parts()) {
            block_parts_.clear();
        }
    }
    // The same as hand_over_block() into a run of blocks, for the columns where `shown(k)` is
    // true; the others hand over a zero sum and nothing else (and no sum is handed over where
    // the sums are exact: total_sum() takes them from the parts). The extremes are combined into
    // `mins` and `maxs` (reached() each), which need no order either, and the kept quantities
    // merged into `parts`, behind those of the blocks before.
    template <typename Shown>
    void hand_over_block_shown(std::vector<double>& sums, std::int64_t* counts, std::int64_t* all_counts, double* mins,
                               double* maxs, statistic_parts& parts, Shown shown) {
        // Where the sums are exact, the parts carry them to the totals, and the sums in row
        // order are left behind: `sums` stays as it is.
        const bool row_order_sums = !kept().exact_sums;
        for (std::size_t k = 0; k < reached_; ++k) {
            const bool is_shown = shown(k);
            if (row_order_sums) sums.push_back(is_shown ? block_sums_[k] : 0.0);
            counts[k] += is_shown ? block_counts_[k] : 0;
            all_counts[k] += block_counts_[k];
            if (extremes_ && is_shown) {
                mins[k] = std::min(mins[k], block_mins_[k]);
                maxs[k] = std::max(maxs[k], block_maxs_[k]);
            }
            if (keeps_parts() && is_shown) merge_block_parts(parts, k);
        }
        drop_block();
    }
    // The block, by the date of its last row, whose values for a median or a percentile went
    // beyond their bound, so that its record was not written; nothing while none did.
    void note_block_beyond_bound(const row_date& last_date) {
        if (!block_beyond_bound_) block_beyond_bound_ = last_date;
    }
    const std::optional<row_date>& block_beyond_bound() const { return block_beyond_bound_; }
    // The kept quantities of the block in progress, and of the blocks in the totals.
    statistic_parts& block_parts() { return block_parts_; }
    const statistic_parts& block_parts() const { return block_parts_; }
    const statistic_parts& total_parts() const { return total_parts_; }
    // The kept quantities of the block in progress copied into `parts`, as hand_over_block()
    // hands over its sums (which clears them); false without memory.
    [[nodiscard]] bool hand_over_parts(statistic_parts& parts) const {
        return !keeps_parts() || parts.copy_from(block_parts_);
    }
    // Takes kept quantities handed over as the block in progress (after take_block()); false
    // without memory.
    [[nodiscard]] bool take_parts(const statistic_parts& parts) {
        return !keeps_parts() || block_parts_.copy_from(parts);
    }
    // The counts of every block summed elsewhere, shown or not (total_all_count()).
    void close_all_counts_summed_elsewhere(std::span<const std::int64_t> all_counts) {
        const std::size_t columns = std::min(all_counts.size(), reached_);
        for (std::size_t k = 0; k < columns; ++k) total_all_counts_[k] += all_counts[k];
    }
    // The kept quantities of blocks summed elsewhere, merged in file order, enter the totals.
    void close_parts_summed_elsewhere(const statistic_parts& parts) {
        if (!keeps_parts()) return;
        const std::size_t columns = std::min(parts.reached(), reached_);
        for (std::size_t k = 0; k < columns; ++k) total_parts_.merge_after(k, parts);
    }
    // The extremes of the block in progress into `mins` and `maxs` (reached() each), as
    // hand_over_block(double*, ...) hands over its sums; nothing without extremes kept.
    void hand_over_extremes(double* mins, double* maxs) const {
        if (!extremes_) return;
        std::copy_n(block_mins_.begin(), reached_, mins);
        std::copy_n(block_maxs_.begin(), reached_, maxs);
    }
    // Takes extremes handed over as the block in progress (after take_block()).
    void take_extremes(std::span<const double> mins, std::span<const double> maxs) {
        if (!extremes_) return;
        std::copy(mins.begin(), mins.end(), block_mins_.begin());
        std::copy(maxs.begin(), maxs.end(), block_maxs_.begin());
    }
    // Extremes of blocks summed elsewhere enter the totals.
    void close_extremes_summed_elsewhere(std::span<const double> mins, std::span<const double> maxs) {
        if (!extremes_) return;
        for (std::size_t k = 0; k < mins.size(); ++k) {
            total_mins_[k] = std::min(total_mins_[k], mins[k]);
            total_maxs_[k] = std::max(total_maxs_[k], maxs[k]);
        }
    }

    // Where no valid value was.
    static constexpr double no_min = std::numeric_limits<double>::infinity();
    static constexpr double no_max = -std::numeric_limits<double>::infinity();
    // Hands the block in progress over to a run of blocks summed elsewhere: its sums appended to
    // `sums`, its counts added to `counts` (reached() of them), which need no order; the next
    // block starts from zero.
    void hand_over_block(std::vector<double>& sums, std::int64_t* counts) {
        sums.insert(sums.end(), block_sums_.begin(), block_sums_.begin() + static_cast<std::ptrdiff_t>(reached_));
        for (std::size_t k = 0; k < reached_; ++k) {
            counts[k] += block_counts_[k];
            block_sums_[k] = 0.0;
            block_counts_[k] = 0;
        }
    }
    // Blocks summed elsewhere enter the totals as close_block() would take them: their sums one
    // block after the other, in block order, and the counts of them all.
    void close_blocks_summed_elsewhere(std::span<const double> sums, std::span<const std::int64_t> counts) {
        const std::size_t columns = counts.size();
        for (std::size_t first = 0; first < sums.size(); first += columns) {
            for (std::size_t k = 0; k < columns; ++k) total_sums_[k] += sums[first + k];
        }
        for (std::size_t k = 0; k < columns; ++k) total_counts_[k] += counts[k];
    }

private:
    template <typename T>
    static void grow(std::vector<T>& quantity, std::size_t count, T value) {
        if (count > quantity.capacity()) quantity.reserve(std::max(count, 2 * quantity.capacity()));
        quantity.resize(count, value);
    }
    // Column `column` of the block in progress joins `parts`, behind what they hold; where the
    // run keeps the exact sums alone, by their inline merge, once per column and block.
    void merge_block_parts(statistic_parts& parts, std::size_t column) {
        if (sums_alone_) parts.sums()[column].merge(block_parts_.sum(column));
        else parts.merge_after(column, block_parts_);
    }
    void add_extreme(std::size_t column, double value) {
        block_mins_[column] = std::min(block_mins_[column], value);
        block_maxs_[column] = std::max(block_maxs_[column], value);
    }

    const reading_kernels* kernels_;
    statistic_parts block_parts_;
    statistic_parts total_parts_;
    std::optional<row_date> block_beyond_bound_;
    std::size_t reached_ = 0;
    std::vector<double> block_sums_;
    std::vector<std::int64_t> block_counts_;
    std::vector<double> total_sums_;
    std::vector<std::int64_t> total_counts_;
    std::vector<std::int64_t> total_all_counts_;
    bool extremes_ = false;
    // Whether the kept quantities are the exact sums and nothing else.
    bool sums_alone_ = false;
    std::vector<double> block_mins_;
    std::vector<double> block_maxs_;
    std::vector<double> total_mins_;
    std::vector<double> total_maxs_;
};

}  // namespace stepavg
