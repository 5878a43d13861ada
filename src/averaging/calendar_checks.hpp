#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "averaging/block_rule.hpp"
#include "averaging/time_step_check.hpp"
#include "common/findings.hpp"
#include "common/row_date.hpp"

namespace stepavg {

// What blocks by the calendar pass over in silence: a block whose period the table covers with
// fewer rows than the period holds at the table's time step (as a rule a gap, or the first or
// last period that the table covers in part), a date that goes back to an earlier period (the
// rows from it on begin a new block), and day blocks of a table whose time step is a month or
// longer (each holds one row). Nothing here changes the averaging. One reader of the rows
// follows them all (the one-thread loop); the threads follow each chunk's own blocks with it and
// the blocks across the seams where the chunks are written, each with one of these.
class calendar_checks {
public:
    // `table_step`: the table's time step, settled before the first block (nothing where the
    // table shows none); `previous`: the date of the row before the first one seen here, where
    // other reads saw it.
    calendar_checks(const block_rule& blocks, std::optional<time_step> table_step, findings& noticed,
                    std::optional<row_date> previous = std::nullopt)
        : blocks_(blocks), noticed_(noticed), table_step_(table_step), previous_(previous.value_or(row_date{})),
          have_previous_(previous.has_value()) {}

    // Day blocks of a table whose step is `step`, a month or longer, are noted in `noticed`.
    static void note_table_step(const block_rule& blocks, const time_step& step, findings& noticed);

    // The date of the next row, on the line that `line_of()` tells.
    template <typename Line_of>
    void date_read(const row_date& date, Line_of line_of) {
        if (have_previous_) period_begins(previous_, date, line_of);
        previous_ = date;
        have_previous_ = true;
    }
    // The dates of the next rows, the last of them `last`, which the caller knows to be of the
    // period of the row before (they join one block): no period can begin at them.
    void dates_of_same_period_read(const row_date& last) {
        previous_ = last;
        have_previous_ = true;
    }
    // A row dated `date`, on `line_of()`, follows one dated `before`: where their periods
    // differ, a block ends between them.
    template <typename Line_of>
    void period_begins(const row_date& before, const row_date& date, Line_of line_of) {
        if (!goes_back(before, date)) return;
        noticed_.note(finding_kind::period_goes_back, [&](finding& entry) {
            entry.line = line_of();
            entry.text = describe(date);
            entry.other_text = period_name();
        });
    }
    // A block was written: `block` its rows and its last date, its first row on `first_line`.
    void block_written(const block_position& block, std::int64_t first_line);

private:
    bool goes_back(const row_date& before, const row_date& date) const;
    const char* period_name() const;
    static std::string describe(const row_date& date);

    const block_rule& blocks_;
    findings& noticed_;
    std::optional<time_step> table_step_;
    row_date previous_{};
    bool have_previous_ = false;
};

}  // namespace stepavg
