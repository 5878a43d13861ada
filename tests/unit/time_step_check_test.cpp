/*
 * Checks how the step between two row dates is measured and how a table's rows are tested against
 * one expected step. The first test compares single pairs of dates, the second feeds a series of
 * rows to one time_step_check, whose answers depend on the rows it was given before.
 */
#include "averaging/time_step_check.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using stepavg::row_date;
using stepavg::time_step;

// Leap years follow the Gregorian rule: 2000 has a 29 February and 1900 has none, so there 28
// February to 1 March is 24 hours. A later date that lies before the earlier one gives a negative
// step. From 31 January to 1 February is 24 hours, as the days neither match nor both end their
// month.
TEST(TimeStep, CountsHoursAcrossDaysMonthsAndYearsWithHour24EndingTheDay) {
    const struct {
        row_date earlier;
        row_date later;
        time_step step;
    } cases[] = {
        {{2001, 1, 1, 1}, {2001, 1, 1, 2}, {time_step::unit::hours, 1}},
        {{2001, 1, 1, 24}, {2001, 1, 2, 1}, {time_step::unit::hours, 1}},
        {{2001, 1, 31, 24}, {2001, 2, 1, 1}, {time_step::unit::hours, 1}},
        {{2000, 2, 28, 24}, {2000, 2, 29, 24}, {time_step::unit::hours, 24}},
        {{2000, 2, 29, 24}, {2000, 3, 1, 24}, {time_step::unit::hours, 24}},
        {{1900, 2, 28, 24}, {1900, 3, 1, 24}, {time_step::unit::hours, 24}},
        {{2001, 12, 31, 24}, {2002, 1, 1, 1}, {time_step::unit::hours, 1}},
        {{2001, 1, 1, 5}, {2001, 1, 1, 5}, {time_step::unit::hours, 0}},
        {{2001, 1, 1, 5}, {2001, 1, 1, 3}, {time_step::unit::hours, -2}},
        // Monthly and yearly series: the same day, or the last day of each month.
        {{2001, 1, 1, 0}, {2001, 2, 1, 0}, {time_step::unit::months, 1}},
        {{2001, 1, 31, 24}, {2001, 2, 28, 24}, {time_step::unit::months, 1}},
        {{2000, 1, 31, 24}, {2000, 2, 29, 24}, {time_step::unit::months, 1}},
        {{2001, 6, 30, 24}, {2002, 6, 30, 24}, {time_step::unit::months, 12}},
        {{2001, 1, 31, 24}, {2001, 2, 1, 24}, {time_step::unit::hours, 24}},
    };
    for (const auto& c : cases) {
        const time_step step = stepavg::step_between(c.earlier, c.later);
        EXPECT_EQ(step, c.step) << c.earlier.year << "-" << c.earlier.month << "-" << c.earlier.day << " "
                                << c.earlier.hour << " to " << c.later.year << "-" << c.later.month << "-"
                                << c.later.day << " " << c.later.hour << ": " << stepavg::describe(step);
    }
}

TEST(TimeStepCheck, TakesTheFirstStepAsTheTablesAndCountsEveryOtherStep) {
    const std::vector<row_date> rows = {{2001, 1, 1, 1}, {2001, 1, 1, 2}, {2001, 1, 1, 4},   {2001, 1, 1, 5},
                                        {2001, 1, 1, 5}, {2001, 1, 1, 6}, {2001, 1, 31, 24}, {2001, 2, 1, 1}};
    stepavg::time_step_check check;
    std::vector<bool> changes;
    // The order matters, as each row is measured from the one just before it. The first row has no
    // step and the second sets the expected 1 hour. Hour 2 to 4 is a change, but 4 to 5 is not, so
    // a change does not replace the expected step. The repeated hour 5, a step of 0, counts as a
    // change too.
    for (const row_date& row : rows) changes.push_back(check.changes_at(row));
    EXPECT_EQ(changes, (std::vector<bool>{false, false, true, false, true, false, true, false}));
    EXPECT_EQ(stepavg::describe(check.expected()), "1 hour");
}

}  // namespace
