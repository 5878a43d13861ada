#pragma once

#include <cstdint>
#include <span>

#include "common/table_constants.hpp"

namespace stepavg {

// The date of a data row, as read: year, month, day and hour.
struct row_date {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;

    bool is_zero() const { return year == 0 && month == 0 && day == 0 && hour == 0; }
};
static_assert(sizeof(row_date) == date_field_count * sizeof(std::int32_t));

// The date into the first fields of a record of a batch, as doubles (exact for 32-bit integers).
inline void store_date_fields(const row_date& date, std::span<double> fields) {
    fields[0] = date.year;
    fields[1] = date.month;
    fields[2] = date.day;
    fields[3] = date.hour;
}

// The date of a record of a batch, whose integers are held as doubles.
inline row_date date_from_fields(std::span<const double> fields) {
    const auto field = [&](std::size_t k) { return static_cast<std::int32_t>(fields[k]); };
    return {field(0), field(1), field(2), field(3)};
}

}  // namespace stepavg
