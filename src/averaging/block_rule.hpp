#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/row_date.hpp"

namespace stepavg {

// A number of data rows: of a block, of a chunk, of a whole table. One type from the interval
// count on, wide enough for any table.
using row_count = std::int64_t;

// The block in progress, as far as the rule that ends it needs to know it: the rows that it
// holds and the date of the last of them.
struct block_position {
    row_count rows = 0;
    row_date last_date;

    bool empty() const { return rows == 0; }
};

// The one place that says where a block of rows ends. A block is `rows_per_block` consecutive
// data rows; every complete block gets a record, dated by its last row, and a block that the
// input leaves incomplete is dropped. Every reader of the rows (the one-thread loop, the chunk
// summer, the writing step of the threads) joins rows to blocks through it, so that a rule that
// ends a block by the rows' dates needs no other change than this class. It sees the date of
// each row that joins (`date_of(k)` for the k-th of the rows that come next).
class block_rule {
public:
    explicit block_rule(row_count rows_per_block) : rows_per_block_(rows_per_block) {}

    row_count rows_per_block() const { return rows_per_block_; }

    // Of the `count` rows that come next, how many join the block in progress at `block`; 0 when
    // the next row begins a block of its own (the block in progress is then complete).
    template <typename Date_of>
    std::size_t rows_joining(const block_position& block, std::size_t count, Date_of /*date_of*/) const {
        return std::min(count, static_cast<std::size_t>(rows_per_block_ - block.rows));
    }
    // The rows that the block in progress at `block` still takes at most.
    row_count rows_to_complete(const block_position& block) const { return rows_per_block_ - block.rows; }

    // `count` rows joined the block at `block`, of which the last is dated `last_date`.
    void join(block_position& block, std::size_t count, const row_date& last_date) const {
        block.rows += static_cast<row_count>(count);
        block.last_date = last_date;
    }
    // True when the block at `block` is complete with the rows it holds: its record is due.
    bool complete(const block_position& block) const { return block.rows == rows_per_block_; }
    // True when the block that the input's end leaves at `block` gets a record all the same.
    bool written_at_end(const block_position& /*block*/) const { return false; }

    // The rows of the block in progress after `rows` more rows, from `rows_in_block` on, for
    // rows whose dates are not seen (the rows before a chunk, from the rows of the chunks
    // before it); negative counts go back.
    row_count rows_in_block_after(row_count rows_in_block, row_count rows) const {
        return ((rows_in_block + rows) % rows_per_block_ + rows_per_block_) % rows_per_block_;
    }

private:
    row_count rows_per_block_;
};

}  // namespace stepavg
