#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/row_date.hpp"

namespace stepavg {

// The time step from one row to the next, in hours, or in months for monthly and yearly
// series, whose steps in hours vary with the length of the months.
struct time_step {
    enum class unit : std::uint8_t { hours, months };
    unit in = unit::hours;
    std::int64_t amount = 0;

    friend bool operator==(const time_step&, const time_step&) = default;
};

// The date as a point in time, in hours; hour 24 is the end of its day, the same point as hour
// 0 of the next. Any month and day are taken as counted on from the year's start.
std::int64_t hours_since_epoch(const row_date& date);

time_step step_between(const row_date& earlier, const row_date& later);

// "1 hour", "24 hours", "-1 hours", "1 month".
std::string describe(const time_step& step);

// Follows the dates of the rows: the first step sets the time step of the table, and every
// later step that differs from it (a row missing, doubled or out of order) is a change; a
// changed step that holds for two steps in a row becomes the table's step.
class time_step_check {
public:
    // True when the step from the row before to `date` differs from the table's step.
    bool changes_at(const row_date& date) {
        // As a rule a row follows one of the same month by the step in hours.
        if (have_expected_ && !have_candidate_ && expected_.in == time_step::unit::hours &&
            date.year == previous_.year && date.month == previous_.month) {
            const std::int64_t hours =
                (std::int64_t{date.day} - previous_.day) * 24 + (std::int64_t{date.hour} - previous_.hour);
            previous_ = date;
            if (hours == expected_.amount) return false;
            return step_changes({time_step::unit::hours, hours});
        }
        return changes_at_any(date);
    }
    // The leading records of a batch, `count` at most, `stride` fields each from `fields` on, a
    // date in the first four, that follow the row before by the table's step in hours within
    // one month: changes_at() would see no change at any of them, and they are taken as it
    // takes them. Stops at a date of year 0 (a closing date may be among them), as at any other
    // that needs a closer look; the number of records taken.
    std::size_t steady_records(const double* fields, std::size_t stride, std::size_t count);
    const time_step& expected() const { return expected_; }
    const time_step& last() const { return last_; }

private:
    bool changes_at_any(const row_date& date);
    bool step_changes(const time_step& step);

    row_date previous_{};
    bool have_previous_ = false;
    bool have_expected_ = false;
    time_step expected_{};
    time_step last_{};
    // The step of the last change, which becomes the table's step if the next step repeats it.
    bool have_candidate_ = false;
    time_step candidate_{};
};

}  // namespace stepavg
