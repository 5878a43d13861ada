#include "reading/kernels/token_index.hpp"

#include "reading/kernels/token_bounds_walk.hpp"

namespace stepavg {

void token_index::build(const char* from, const char* end, bool complete_at_end, bounds_finder find_bounds) {
    const auto length = static_cast<std::size_t>(end - from);
    // At most one bound per byte and one behind the last, then a run written whole and the copies.
    const std::size_t capacity = length + 1 + token_bounds::most_positions_beyond_count + 2 * last_token_copies;
    if (bounds.size() < capacity) bounds.resize(capacity);
    origin = from;
    covered_end = end;
    next = 0;
    find_bounds(*this, from, length);
    // One that ends right at `end` may go on.
    if (count > 0 && !complete_at_end && end_of(count - 1) == end) --count;
    for (std::size_t copy = count; count > 0 && copy < count + last_token_copies; ++copy) {
        bounds[2 * copy] = bounds[2 * (count - 1)];
        bounds[2 * copy + 1] = bounds[2 * count - 1];
    }
}

}  // namespace stepavg
