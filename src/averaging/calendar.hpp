#pragma once

#include <cstdint>

#include "common/row_date.hpp"

namespace stepavg::calendar {

inline constexpr std::int64_t months_per_year = 12;
inline constexpr std::int64_t hours_per_day = 24;

// Months since the start of year 0, for any month number (13 is January of the next year).
inline std::int64_t months_since_epoch(std::int64_t year, std::int64_t month) {
    return year * months_per_year + (month - 1);
}

// Days from 1970-01-01 to the first day of the month `months` after the start of year 0, in
// the proleptic Gregorian calendar.
std::int64_t days_to_month_start(std::int64_t months);

// The days of the month `months` after the start of year 0.
inline std::int64_t days_in_month(std::int64_t months) {
    return days_to_month_start(months + 1) - days_to_month_start(months);
}

}  // namespace stepavg::calendar
