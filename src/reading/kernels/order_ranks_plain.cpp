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

}  // namespace stepavg
