#pragma once

#include <cstdint>
#include <optional>

#include "averaging/block_rule.hpp"
#include "averaging/time_step_check.hpp"
#include "common/findings.hpp"
#include "common/row_date.hpp"

namespace stepavg {

// What blocks by the calendar pass over in silence, for --strict: a block whose period the
// table covers with fewer rows than the period holds at the table's time step (as a rule a
// gap, or the first or last period that the table covers in part), a date that goes back to an
// earlier period (the rows from it on begin a new block), and day blocks of a table whose
// time step is a month or longer (each holds one row). Nothing here changes the averaging.
class calendar_checks {
public:
    calendar_checks(const block_rule& blocks, findings& noticed) : blocks_(blocks), noticed_(noticed) {}

    // The date of the next row, on the line that `line_of()` tells.
    template <typename Line_of>
    void date_read(const row_date& date, Line_of line_of) {
        if (have_previous_ && goes_back(previous_, date)) {
            noticed_.note(finding_kind::period_goes_back, [&](finding& entry) {
                entry.line = line_of();
                entry.text = describe(date);
                entry.other_text = period_name();
            });
        }
        if (!have_previous_) first_ = date;
        else if (!table_step_) table_step_found(step_between(first_, date));
        previous_ = date;
        have_previous_ = true;
    }
    // A block was written: `block` its rows and its last date, its first row on `first_line`.
    void block_written(const block_position& block, std::int64_t first_line);

private:
    bool goes_back(const row_date& before, const row_date& date) const;
    void table_step_found(const time_step& step);
    const char* period_name() const;
    static std::string describe(const row_date& date);

    const block_rule& blocks_;
    findings& noticed_;
    row_date first_{};
    row_date previous_{};
    bool have_previous_ = false;
    std::optional<time_step> table_step_;
};

}  // namespace stepavg
