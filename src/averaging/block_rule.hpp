#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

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

// What makes a block: a number of consecutive rows, or the consecutive rows of one day, one
// month or one year of the calendar.
enum class block_period : std::uint8_t { rows, day, month, year };

// The one place that says where a block of rows ends. Every reader of the rows (the one-thread
// loop, the chunk summer, the writing step of the threads) joins rows to blocks through it.
// - By rows: a block is `rows_per_block` consecutive data rows; every complete block gets a
//   record, dated by its last row, and a block that the input leaves incomplete is dropped.
// - By the calendar: a block is a run of consecutive rows whose date fields name the same day
//   (year, month and day, whatever the hour), month (year and month) or year (years beginning
//   on the first day of month `year_start`); any change of period, forward or back, ends it.
//   Every block gets a record, the last one too, however few rows it holds.
class block_rule {
public:
    explicit block_rule(row_count rows_per_block) : rows_per_block_(rows_per_block) {}
    static block_rule by_calendar(block_period period, int year_start = 1) {
        block_rule rule(0);
        rule.period_ = period;
        rule.year_start_ = year_start;
        return rule;
    }

    block_period period() const { return period_; }
    bool by_rows() const { return period_ == block_period::rows; }
    // By rows only.
    row_count rows_per_block() const { return rows_per_block_; }
    int year_start() const { return year_start_; }

    // Of the `count` rows that come next, dated by `date_of(k)` for the k-th, how many join the
    // block in progress at `block`; 0 when the next row begins a block of its own (the block in
    // progress is then complete). An empty block takes the first row whatever its date.
    template <typename Date_of>
    std::size_t rows_joining(const block_position& block, std::size_t count, Date_of date_of) const {
        if (by_rows()) return std::min(count, static_cast<std::size_t>(rows_per_block_ - block.rows));
        if (count == 0) return 0;
        const row_date first = block.empty() ? date_of(0) : block.last_date;
        std::size_t joining = 0;
        while (joining < count && same_period(first, date_of(joining))) ++joining;
        return joining;
    }
    // The rows that the block in progress at `block` still takes at most.
    row_count rows_to_complete(const block_position& block) const {
        return by_rows() ? rows_per_block_ - block.rows : std::numeric_limits<row_count>::max();
    }

    // `count` rows joined the block at `block`, of which the last is dated `last_date`.
    void join(block_position& block, std::size_t count, const row_date& last_date) const {
        block.rows += static_cast<row_count>(count);
        block.last_date = last_date;
    }
    // True when the block at `block` is complete with the rows it holds: its record is due. A
    // period is complete only when a row of another one comes.
    bool complete(const block_position& block) const { return by_rows() && block.rows == rows_per_block_; }
    // True when the block that the input's end leaves at `block` gets a record all the same.
    bool written_at_end(const block_position& block) const { return !by_rows() && !block.empty(); }

    // Whether the rows of a chunk begin inside the block in progress before it, which holds
    // `rows_before` rows: then its first rows, up to where the rule ends that block, are that
    // block's. By the calendar, they may be: the dates tell once the rows before are read.
    bool begins_inside_a_block(row_count rows_before) const { return !by_rows() || rows_before > 0; }
    // The rows of the block in progress after `rows` more rows, from `rows_in_block` on, for
    // rows whose dates are not seen (the rows before a chunk, from the rows of the chunks
    // before it); negative counts go back. By the calendar the rows before a chunk are of no
    // account: its dates tell where its blocks begin.
    row_count rows_in_block_after(row_count rows_in_block, row_count rows) const {
        if (!by_rows()) return 0;
        return ((rows_in_block + rows) % rows_per_block_ + rows_per_block_) % rows_per_block_;
    }

    // True when the two dates lie in one period (by the calendar).
    bool same_period(const row_date& a, const row_date& b) const {
        switch (period_) {
        case block_period::day: return a.day == b.day && a.month == b.month && a.year == b.year;
        case block_period::month: return a.month == b.month && a.year == b.year;
        case block_period::year: return start_year_of(a) == start_year_of(b);
        case block_period::rows: break;
        }
        return false;
    }
    // The length of the period of `date` in hours and in whole months (0 for a day); both 0 by
    // rows, or for a month that the calendar does not have.
    struct period_length {
        std::int64_t hours = 0;
        std::int64_t months = 0;
    };
    period_length length_of_period(const row_date& date) const;

    // The year by which the year of `date` is named (by the calendar): the calendar year, or,
    // for years from another month than January (water years), the year in which it ends, as
    // hydrologists name them: the year from October 2001 is 2002.
    std::int64_t named_year_of(const row_date& date) const {
        return year_start_ == 1 ? start_year_of(date) : start_year_of(date) + 1;
    }

private:
    // The year in which the year of `date` begins.
    std::int64_t start_year_of(const row_date& date) const {
        return date.month >= year_start_ ? std::int64_t{date.year} : std::int64_t{date.year} - 1;
    }

    row_count rows_per_block_;
    block_period period_ = block_period::rows;
    int year_start_ = 1;
};

}  // namespace stepavg
