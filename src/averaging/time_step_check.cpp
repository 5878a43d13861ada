#include "averaging/time_step_check.hpp"

#include "averaging/calendar.hpp"

namespace stepavg {

namespace {

using calendar::days_in_month;
using calendar::days_to_month_start;
using calendar::hours_per_day;

// Months since the start of year 0, for any month number (13 is January of the next year).
std::int64_t months_since_epoch(const row_date& date) { return calendar::months_since_epoch(date.year, date.month); }

bool is_last_day_of_month(const row_date& date) { return date.day == days_in_month(months_since_epoch(date)); }

}  // namespace

std::int64_t hours_since_epoch(const row_date& date) {
    const std::int64_t days = days_to_month_start(months_since_epoch(date)) + (std::int64_t{date.day} - 1);
    return days * hours_per_day + date.hour;
}

time_step step_between(const row_date& earlier, const row_date& later) {
    // As a rule both lie in one month: then no calendar is needed.
    if (earlier.year == later.year && earlier.month == later.month) {
        return {time_step::unit::hours,
                (std::int64_t{later.day} - earlier.day) * hours_per_day + (std::int64_t{later.hour} - earlier.hour)};
    }
    // A monthly series keeps its day (or the last day of each month) and its hour.
    const bool same_day = earlier.day == later.day || (is_last_day_of_month(earlier) && is_last_day_of_month(later));
    const std::int64_t months = months_since_epoch(later) - months_since_epoch(earlier);
    if (months != 0 && same_day && earlier.hour == later.hour) return {time_step::unit::months, months};
    return {time_step::unit::hours, hours_since_epoch(later) - hours_since_epoch(earlier)};
}

std::string describe(const time_step& step) {
    std::string text = std::to_string(step.amount);
    text += step.in == time_step::unit::months ? " month" : " hour";
    if (step.amount != 1 && step.amount != -1) text += 's';
    return text;
}

std::size_t time_step_check::steady_records(const double* fields, std::size_t stride, std::size_t count) {
    if (!have_expected_ || have_candidate_ || expected_.in != time_step::unit::hours || previous_.year == 0) return 0;
    // The fields are integers of 32 bits: these sums of them are exact in doubles.
    const auto step = static_cast<double>(expected_.amount);
    constexpr auto hours_a_day = static_cast<double>(hours_per_day);
    const double year = previous_.year;
    const double month = previous_.month;
    double day = previous_.day;
    double hour = previous_.hour;
    std::size_t taken = 0;
    for (const double* date = fields; taken < count; ++taken, date += stride) {
        if (date[0] != year || date[1] != month || (date[2] - day) * hours_a_day + (date[3] - hour) != step) break;
        day = date[2];
        hour = date[3];
    }
    if (taken > 0) previous_ = date_from_fields({fields + (taken - 1) * stride, date_field_count});
    return taken;
}

bool time_step_check::changes_at_any(const row_date& date) {
    const bool had_previous = have_previous_;
    const row_date previous = previous_;
    previous_ = date;
    have_previous_ = true;
    if (!had_previous) return false;
    return step_changes(step_between(previous, date));
}

bool time_step_check::step_changes(const time_step& step) {
    if (!have_expected_) {
        expected_ = step;
        have_expected_ = true;
        return false;
    }
    const bool repeats_the_change = have_candidate_ && step == candidate_;
    have_candidate_ = false;
    if (step == expected_) return false;
    // A new step that holds from one row to the next is the table's step from then on (the
    // first step may itself have skipped a row): the change counts once.
    if (repeats_the_change) {
        expected_ = step;
        return false;
    }
    last_ = step;
    candidate_ = step;
    have_candidate_ = true;
    return true;
}

}  // namespace stepavg
