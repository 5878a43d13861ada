/*
 * Turns row dates, finished blocks and the table's time step into findings, and changes nothing
 * else. A date is reduced to the calendar period it falls in, so that two rows compare by period
 * and not by day or hour. A finished block is measured by its rows times the step against the
 * length of the period of its last date.
 */
#include "averaging/calendar_checks.hpp"

#include <string>
#include <tuple>

#include "averaging/calendar.hpp"

namespace stepavg {

namespace {

// A day step of 28 days or more: a month's length, as the shortest month has.
constexpr std::int64_t shortest_month_hours = 28 * calendar::hours_per_day;

}  // namespace

bool calendar_checks::goes_back(const row_date& before, const row_date& date) const {
    if (blocks_.same_period(before, date)) return false;
    const auto key = [&](const row_date& d) {
        switch (blocks_.period()) {
        case block_period::day: return std::tuple{std::int64_t{d.year}, std::int64_t{d.month}, std::int64_t{d.day}};
        case block_period::month: return std::tuple{std::int64_t{d.year}, std::int64_t{d.month}, std::int64_t{0}};
        case block_period::year:
        case block_period::rows: break;
        }
        // A year is named by the calendar year it starts in: with a year start of 10, September
        // 2003 belongs to 2002 and October 2003 to 2003. The unused parts stay zero, so the tuples
        // compare by year alone.
        const std::int64_t start_year = d.month >= blocks_.year_start() ? d.year : std::int64_t{d.year} - 1;
        return std::tuple{start_year, std::int64_t{0}, std::int64_t{0}};
    };
    return key(date) < key(before);
}

void calendar_checks::note_table_step(const block_rule& blocks, const time_step& step, findings& noticed) {
    const bool a_month_or_longer = step.in == time_step::unit::months || step.amount >= shortest_month_hours;
    if (blocks.period() == block_period::day && step.amount > 0 && a_month_or_longer) {
        noticed.note(finding_kind::one_row_periods, [&](finding& entry) { entry.text = stepavg::describe(step); });
    }
}

// Without a positive step, or where the period has no positive length in the step's unit, there is
// nothing to measure against, and the block passes unnoted.
void calendar_checks::block_written(const block_position& block, std::int64_t first_line) {
    if (!table_step_ || table_step_->amount <= 0) return;
    const block_rule::period_length length = blocks_.length_of_period(block.last_date);
    const std::int64_t period = table_step_->in == time_step::unit::hours ? length.hours : length.months;
    if (period <= 0) return;
    // The rows the period holds: its length over the step, not rounded.
    if (block.rows * table_step_->amount >= period) return;
    // With a 5-hour step a 24-hour day holds 4.8 rows: 4 rows cover 20 hours and are noted with
    // 4.8, while 5 rows cover 25 and pass.
    noticed_.note(finding_kind::period_short, [&](finding& entry) {
        entry.line = first_line;
        entry.number = block.rows;
        entry.text = describe(block.last_date);
        entry.other_text = period_name();
        entry.amount = static_cast<double>(period) / static_cast<double>(table_step_->amount);
    });
}

const char* calendar_checks::period_name() const {
    switch (blocks_.period()) {
    case block_period::day: return "day";
    case block_period::month: return "month";
    case block_period::year:
    case block_period::rows: break;
    }
    return "year";
}

std::string calendar_checks::describe(const row_date& date) {
    return std::to_string(date.year) + " " + std::to_string(date.month) + " " + std::to_string(date.day) + " " +
           std::to_string(date.hour);
}

}  // namespace stepavg
