#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace stepavg {

// Room for several records of the same layout, read at once: per record `integer_count`
// integers, then `number_count` numbers, stored record after record. The room holds as many
// records as both spans have place for.
struct record_batch {
    std::size_t integer_count = 0;
    std::size_t number_count = 0;
    std::span<std::int32_t> integers;
    std::span<double> numbers;

    std::size_t room() const {
        const std::size_t by_integers = integer_count > 0 ? integers.size() / integer_count : SIZE_MAX;
        const std::size_t by_numbers = number_count > 0 ? numbers.size() / number_count : SIZE_MAX;
        const std::size_t records = by_integers < by_numbers ? by_integers : by_numbers;
        return records == SIZE_MAX ? 0 : records;
    }
    std::span<const std::int32_t> integers_of(std::size_t record) const {
        return integers.subspan(record * integer_count, integer_count);
    }
};

}  // namespace stepavg
