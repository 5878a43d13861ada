/*
 * Measures the calendar period that a date falls in as the distance between two month starts, so
 * that leap years need no case of their own.
 */
#include "averaging/block_rule.hpp"

#include "averaging/calendar.hpp"

namespace stepavg {

block_rule::period_length block_rule::length_of_period(const row_date& date) const {
    using namespace calendar;
    const bool real_month = date.month >= 1 && date.month <= months_per_year;
    switch (period_) {
    case block_period::day: return {hours_per_day, 0};
    case block_period::month:
        if (!real_month) return {};
        return {days_in_month(months_since_epoch(date.year, date.month)) * hours_per_day, 1};
    case block_period::year: {
        if (!real_month) return {};
        // With years from month 10, March 2024 lies in the year begun in October 2023, which has
        // 366 days or 8784 hours.
        const std::int64_t first = months_since_epoch(start_year_of(date), year_start_);
        return {(days_to_month_start(first + months_per_year) - days_to_month_start(first)) * hours_per_day,
                months_per_year};
    }
    case block_period::rows: break;
    }
    return {};
}

}  // namespace stepavg
