#pragma once

#include <cstdint>

namespace stepavg {

// The date of a data row, as read: year, month, day and hour.
struct row_date {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
};

}  // namespace stepavg
