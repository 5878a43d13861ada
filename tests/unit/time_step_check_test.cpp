#include "averaging/time_step_check.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "averaging/first_step.hpp"

namespace {

using stepavg::row_date;
using stepavg::time_step;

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
    for (const row_date& row : rows) changes.push_back(check.changes_at(row));
    EXPECT_EQ(changes, (std::vector<bool>{false, false, true, false, true, false, true, false}));
    EXPECT_EQ(stepavg::describe(check.expected()), "1 hour");
}

}  // namespace

namespace {

// Hourly rows of one value: `count` of them from hour `first` of January 1st 2001 on, `step`
// hours apart.
std::string hourly(int first, int count, int step) {
    std::string rows;
    for (int k = 0; k < count; ++k) {
        const int hour = first + k * step;
        rows += "2001 1 " + std::to_string(1 + (hour - 1) / 24) + " " + std::to_string((hour - 1) % 24 + 1) + " 5\n";
    }
    return rows;
}

TEST(FirstSteps, TakeTheMostFrequentPositiveStepOfTheFirstRows) {
    using stepavg::first_steps_in;
    const time_step hour{time_step::unit::hours, 1};
    const time_step two_hours{time_step::unit::hours, 2};
    const struct {
        const char* name;
        std::string rows;
        bool input_ends_there;
        std::optional<time_step> table;
        std::optional<time_step> first;
        std::int64_t second_row_line;
    } cases[] = {
        {"doubled first row", hourly(1, 1, 1) + hourly(1, 5, 1), true, hour, time_step{time_step::unit::hours, 0}, 2},
        {"hour missing after the first row", hourly(1, 1, 1) + hourly(3, 5, 1), true, hour, two_hours, 2},
        {"as many of two steps: the smaller", hourly(1, 3, 2) + hourly(6, 3, 1), true, hour, two_hours, 2},
        {"no positive step", "2001 1 1 5 1\n2001 1 1 5 1\n2001 1 1 3 1\n", true, std::nullopt,
         time_step{time_step::unit::hours, 0}, 2},
        {"one row", hourly(1, 1, 1), true, std::nullopt, std::nullopt, 0},
        // A closing record of an earlier result is no part of the series.
        {"rows dated 0 0 0 0 passed over", "0 0 0 0 1\n" + hourly(1, 3, 2) + "0 0 0 0 1\n", true, two_hours, two_hours,
         3},
        // Only the first 1000 rows count: 599 steps of 2 hours before 400 of 1 hour, then more.
        {"first 1000 rows only", hourly(1, 600, 2) + hourly(1200, 600, 1), true, two_hours, two_hours, 2},
        // A date at the end of bytes that the input goes on behind may go on too.
        {"date cut at the end", "2001 1 1 1 5\n2001 1 1 2", false, std::nullopt, std::nullopt, 0},
        {"date at the input's end", "2001 1 1 1 5\n2001 1 1 2", true, hour, hour, 2},
    };
    for (const auto& c : cases) {
        const stepavg::first_steps steps = first_steps_in(c.rows, 1, c.input_ends_there);
        EXPECT_EQ(steps.table, c.table) << c.name;
        EXPECT_EQ(steps.first, c.first) << c.name;
        EXPECT_EQ(steps.second_row_line, c.second_row_line) << c.name;
    }
}

}  // namespace
