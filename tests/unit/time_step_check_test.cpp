/*
 * Checks how the step between dated rows is measured and how a change of step is noticed. The
 * tests go from the step between two dates to a checker fed row by row, then to the steps found in
 * the text of a table's first rows, and last to whole batches of records taken at once. The
 * checker carries state from row to row, so the order in which rows are fed decides the result.
 * Batches are tested by comparison: two checkers get the same rows, one of them with the shortcut,
 * and must report the same changes.
 */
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

// A step is a number of months when both rows have the same day and hour, or both end the last day
// of their months; otherwise it is in hours. So January 31st to February 28th 2001 is 1 month, but
// January 31st to February 1st is 24 hours. The year 1900 had no February 29th, so its step from
// February 28th to March 1st is 24 hours, while 2000 needs two such steps.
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

// The first row has no step and the second sets it to 1 hour. Each later row is compared with the
// row right before it, so a gap is reported once: hour 4 after 2 is a change, 5 after 4 is not. A
// repeated hour, a step of 0, is a change too.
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
        // Hours are counted on from the first day and split so that 24 closes a day: 24 gives day
        // 1 hour 24, and 25 gives day 2 hour 1.
        const int hour = first + k * step;
        rows += "2001 1 " + std::to_string(1 + (hour - 1) / 24) + " " + std::to_string((hour - 1) % 24 + 1) + " 5\n";
    }
    return rows;
}

// `table` is the step of the series, while `first` is the step between the first two dated rows,
// even when it is 0. With hours 1, 3, 4, 5, 6 and 7, the first step is 2 hours, but 1 hour comes
// four times and wins. Without a positive step, `table` stays empty.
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

namespace {

// Rows fed to a checker that takes the leading steady records of a batch at once and the rest
// one by one, as the averaging's checks do: the changes it sees must be those of one that takes
// every row one by one.
struct steady_run {
    // One entry for each record of the batch, also for those taken at once, and one for the row
    // fed after it, so that both ways of feeding give lists of equal length.
    std::vector<bool> changes;
    std::size_t taken_at_once = 0;
};

steady_run feed_batch(const std::vector<row_date>& before, const std::vector<row_date>& batch, bool at_once) {
    stepavg::time_step_check steps;
    // These rows only bring the checker into its starting state; their changes are not recorded.
    for (const row_date& date : before) steps.changes_at(date);
    std::vector<double> fields;
    for (const row_date& date : batch) {
        // A record is laid out as the four numbers of the date and then one value, which makes the
        // stride of 5.
        fields.insert(fields.end(), {double(date.year), double(date.month), double(date.day), double(date.hour), 7.5});
    }
    constexpr std::size_t stride = 5;
    steady_run run;
    for (std::size_t r = 0; r < batch.size(); ++r) {
        if (at_once) {
            // Asked again after each row fed singly, so a steady run can also begin in the middle
            // of the batch.
            const std::size_t taken = steps.steady_records(fields.data() + r * stride, stride, batch.size() - r);
            run.taken_at_once += taken;
            run.changes.insert(run.changes.end(), taken, false);
            // `r` moves past the records taken. When none is left the loop must stop here, as
            // `batch[r]` would lie past the end.
            if ((r += taken) == batch.size()) break;
        }
        run.changes.push_back(steps.changes_at(batch[r]));
    }
    // What the checker knows after the batch shows in the change the next row makes, or not.
    run.changes.push_back(steps.changes_at({2001, 3, 1, 0}));
    return run;
}

}  // namespace

TEST(TimeStep, SteadyRecordsOfABatchAreTakenAtOnceAndTheRestSeeTheSameChanges) {
    const std::vector<row_date> hourly = {{2001, 1, 31, 20}, {2001, 1, 31, 21}};
    const struct {
        const char* name;
        std::vector<row_date> before;
        std::vector<row_date> batch;
        // The total over the batch. With "no step yet", the first row is fed singly and sets the
        // step, and only the second is taken at once.
        std::size_t taken_at_once;
    } cases[] = {
        {"regular", hourly, {{2001, 1, 31, 22}, {2001, 1, 31, 23}, {2001, 1, 31, 24}}, 3},
        {"a row missing", hourly, {{2001, 1, 31, 22}, {2001, 1, 31, 24}, {2001, 2, 1, 1}}, 1},
        {"into the next month", hourly, {{2001, 1, 31, 22}, {2001, 2, 1, 1}, {2001, 2, 1, 2}}, 1},
        {"a closing date", hourly, {{2001, 1, 31, 22}, {0, 0, 0, 0}, {2001, 1, 31, 23}}, 1},
        {"a change pending", {{2001, 1, 31, 18}, {2001, 1, 31, 19}, {2001, 1, 31, 21}}, {{2001, 1, 31, 23}}, 0},
        {"no step yet", {{2001, 1, 31, 20}}, {{2001, 1, 31, 21}, {2001, 1, 31, 22}}, 1},
        {"year 0", {{0, 1, 5, 1}, {0, 1, 5, 2}}, {{0, 1, 5, 3}, {0, 1, 5, 4}}, 0},
        {"by months", {{2000, 11, 1, 0}, {2000, 12, 1, 0}}, {{2001, 1, 1, 0}, {2001, 2, 1, 0}}, 0},
    };
    for (const auto& c : cases) {
        const steady_run at_once = feed_batch(c.before, c.batch, true);
        // The count is checked apart from the changes, since a shortcut that took nothing would
        // still give equal changes.
        EXPECT_EQ(at_once.changes, feed_batch(c.before, c.batch, false).changes) << c.name;
        EXPECT_EQ(at_once.taken_at_once, c.taken_at_once) << c.name;
    }
}
