#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <stdexcept>
#include <new>
#include <vector>

namespace stepavg {

// The averaging state of one data column. Counts are 64-bit so that no table is too long
// for its overall mean.
struct column_accumulator {
    double block_sum = 0.0;    // valid values of the block in progress
    double total_sum = 0.0;    // block sums of every written block
    std::int64_t block_count = 0;
    std::int64_t total_count = 0;
};

// One accumulator per data column, column 1 first. The data-column count may be given as any
// number, so accumulators are made as the values of the rows reach them: a column that no
// value reached has every field zero, exactly as if it had been made at the start.
class column_accumulators {
public:
    // Made up front for every column up to this many; beyond, as values reach them.
    static constexpr std::size_t made_up_front = std::size_t{1} << 16;

    // False when the memory for the accumulators up front cannot be had.
    bool start(std::size_t column_count) { return reach(std::min(column_count, made_up_front)); }

    // Makes sure that the first `count` columns have their accumulator; false without memory.
    bool reach(std::size_t count) {
        if (count <= columns_.size()) return true;
        try {
            if (count > columns_.capacity()) columns_.reserve(std::max(count, 2 * columns_.capacity()));
            columns_.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        return true;
    }

    std::size_t reached() const { return columns_.size(); }
    column_accumulator& operator[](std::size_t index) { return columns_[index]; }
    const column_accumulator& operator[](std::size_t index) const { return columns_[index]; }

    // A complete block enters the totals, and the next block starts from zero.
    void close_block() {
        for (column_accumulator& column : columns_) {
            column.total_sum += column.block_sum;
            column.total_count += column.block_count;
            column.block_sum = 0.0;
            column.block_count = 0;
        }
    }

private:
    std::vector<column_accumulator> columns_;
};

}  // namespace stepavg
