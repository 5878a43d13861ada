#pragma once

#include <cstdint>
#include <vector>

#include "averaging/averaging_layout.hpp"
#include "averaging/block_rule.hpp"
#include "averaging/column_accumulator.hpp"
#include "averaging/time_step_check.hpp"
#include "writing/record_text.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

// The records of the blocks and the closing record, by the statistics and the valid minimums
// of the columns. An interval record shows the date of the block's last row, then per column
// its statistic of the block's valid values (the mean, as ever, unless the user chose another),
// or the no-data marker where the block holds fewer valid values than the column needs (one,
// as ever, unless the user asked for more); a count is always shown. What a record shows of a
// column enters the totals, which the closing record shows, dated 0 0 0 0: per column the same
// statistic over all valid values of the blocks that showed one, or 0 without any (a table's
// missing field in a table). A table's rows of calendar blocks begin with their period.
// Where the blocks summed on another thread than the one that keeps the totals go, for the
// writing step to take into the totals: the sums appended one block after the other, the counts
// added (one per column), the extremes combined, and the kept quantities merged in file order.
struct handed_over_blocks {
    std::vector<double>& sums;
    std::int64_t* counts;      // of the blocks shown
    std::int64_t* all_counts;  // of every block
    double* mins;
    double* maxs;
    statistic_parts& parts;
};

class block_records {
public:
    explicit block_records(const averaging_layout& layout);

    // Writes the record of the block in progress in `columns`, whose rows `block` tells, lets
    // what it shows enter the totals and starts the next block from zero. False, and nothing
    // written, where the block's values for a median or a percentile went beyond their bound.
    [[nodiscard]] bool close(text_output& result, const block_position& block, column_accumulators& columns) const;
    // The same for a block summed on another thread than the one that keeps the totals: what
    // it shows goes to `blocks`.
    [[nodiscard]] bool hand_over(text_output& records, const block_position& block, column_accumulators& columns,
                                 handed_over_blocks& blocks) const;

    void write_closing(text_output& result, const column_accumulators& columns) const;

private:
    // The rows that a block's period holds at the table's time step, as a fraction.
    struct rows_held {
        std::uint64_t numerator = 0;
        std::uint64_t denominator = 1;
    };
    rows_held rows_held_by(const block_position& block) const;
    bool shows(std::size_t column, const column_accumulators& columns, const rows_held& held) const;
    // Takes a median or a percentile of the block's values, which moves them.
    field_value block_field(const result_field& field, column_accumulators& columns, const rows_held& held) const;
    field_value closing_field(const result_field& field, const column_accumulators& columns) const;
    void write_record(text_output& result, const block_position& block, column_accumulators& columns,
                      const rows_held& held) const;

    const averaging_layout& layout_;
    std::size_t column_count_;
    std::size_t field_count_;
    // The records of the plain run: every column a mean of at least one valid value, summed in
    // row order.
    bool plain_;
    // The table's time step (layout.table_step), which a share of the rows of a period is
    // taken at; without one a share is taken of the block's own rows.
    time_step table_step_{};
    // The records of a run that sums exactly and shows every column's mean of at least one
    // valid value (a table of means): each field is the column's exact mean, asked of it
    // without the choice among the statistics.
    bool exact_means_alone_;
    // Whether some column needs more than one valid value, and which columns show only their
    // count (whose records always show it).
    bool gated_;
    std::vector<std::uint8_t> counts_only_;
};

}  // namespace stepavg
