#include <algorithm>

#include "reading/kernels/order_ranks.hpp"

namespace stepavg {

ranked_keys keys_at_rank_plain(std::int64_t* keys, std::size_t count, std::size_t rank) {
    // Selection, in time linear in the count: only the two keys around the rank are needed.
    std::nth_element(keys, keys + rank, keys + count);
    const std::int64_t at_rank = keys[rank];
    const std::int64_t above = rank + 1 < count ? *std::min_element(keys + rank + 1, keys + count) : at_rank;
    return {at_rank, above};
}

void hold_row_keys_plain(const double* values, row_layout rows, held_key_columns held) {
    // Column by column, with its count in a register.
    for (std::size_t c = 0; c < held.count; ++c) {
        const std::size_t k = held.columns[c];
        std::int64_t* const keys = held.keys[k];
        std::size_t count = held.counts[k];
        const double* value = values + k;
        for (std::size_t row = 0; row < rows.count; ++row, value += rows.stride) {
            keys[count] = order_key(*value);
            count += *value > missing_value_threshold ? 1 : 0;
        }
        held.counts[k] = count;
    }
}

}  // namespace stepavg
