#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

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
    explicit column_accumulators(const reading_kernels& kernels = fastest_kernels());

    // False when the memory for the accumulators up front cannot be had.
    bool start(std::size_t column_count) { return reach(std::min(column_count, made_up_front)); }

    // Makes sure that the first `count` columns have their accumulator; false without memory.
    bool reach(std::size_t count) {
        if (count <= reached_) return true;
        try {
            for (auto* quantity : {&block_sums_, &total_sums_}) grow(*quantity, count);
            for (auto* quantity : {&block_counts_, &total_counts_}) grow(*quantity, count);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        reached_ = count;
        return true;
    }

    std::size_t reached() const { return reached_; }

    // A value enters the block of its column unless it marks a missing value.
    void add(std::size_t column, double value) {
        if (value > missing_value_threshold) {
            block_sums_[column] += value;
            ++block_counts_[column];
        }
    }
    // The same for rows of values of the first `row_length` columns, each row `row_stride`
    // values after the one before; `values` ends with the last row.
    void add_rows(std::span<const double> values, std::size_t row_length, std::size_t row_stride);

    sum_and_count block(std::size_t column) const { return {block_sums_[column], block_counts_[column]}; }
    sum_and_count total(std::size_t column) const { return {total_sums_[column], total_counts_[column]}; }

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
    }
    // The block in progress starts again from zero.
    void drop_block() {
        std::fill_n(block_sums_.begin(), reached_, 0.0);
        std::fill_n(block_counts_.begin(), reached_, 0);
    }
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
    static void grow(std::vector<T>& quantity, std::size_t count) {
        if (count > quantity.capacity()) quantity.reserve(std::max(count, 2 * quantity.capacity()));
        quantity.resize(count);
    }

    void (*add_valid_rows_)(const double* values, row_layout rows, double* sums, std::int64_t* counts);
    std::size_t reached_ = 0;
    std::vector<double> block_sums_;
    std::vector<std::int64_t> block_counts_;
    std::vector<double> total_sums_;
    std::vector<std::int64_t> total_counts_;
};

}  // namespace stepavg
