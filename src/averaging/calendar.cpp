/*
 * Counts the days up to any month start by arithmetic alone, without a loop or a table, for months
 * before 1970 too.
 */
#include "averaging/calendar.hpp"

namespace stepavg::calendar {

namespace {

std::int64_t floor_division(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    // Division truncates toward zero: -1 / 12 gives 0, and 0 * 12 > -1, so the result becomes -1.
    return quotient * divisor > value ? quotient - 1 : quotient;
}

}  // namespace

std::int64_t days_to_month_start(std::int64_t months) {
    std::int64_t year = floor_division(months, months_per_year);
    const std::int64_t month = months - year * months_per_year + 1;  // 1 to 12
    // Counted from March, so that the leap day ends the year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floor_division(year, 400);
    const std::int64_t year_of_era = year - era * 400;
    // The days before a month, counted from March: April gives (153 * 1 + 2) / 5 = 31, May 308 / 5
    // = 61.
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

}  // namespace stepavg::calendar
