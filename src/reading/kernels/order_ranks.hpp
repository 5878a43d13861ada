#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/table_constants.hpp"
#include "platform/vector_instructions.hpp"
#include "reading/kernels/row_sums.hpp"

namespace stepavg {

// The place of a double in the ascending order of values as a signed integer: the order of the
// keys is that of the values, with -0 before +0, so that which of two zeros a rank picks never
// depends on where it came from. A negative value's bits but the sign are flipped, so that a
// greater magnitude gives a smaller key. Only a NaN could take the greatest key, and none is
// ever held.
inline std::int64_t order_key(double value) {
    const auto bits = std::bit_cast<std::int64_t>(value);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// The value whose key is `key`: order_key() undone (the same flip).
inline double value_of_order_key(std::int64_t key) {
    return std::bit_cast<double>(key ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(key >> 63) >> 1));
}

// The columns of rows whose valid values are held as order keys: column columns[c] of each row
// goes behind the counts[columns[c]] keys of keys[columns[c]], each of which has room for a key
// of every row; `columns` ascends, and each lies within the rows.
struct held_key_columns {
    const std::size_t* columns;
    std::size_t count;
    std::int64_t* const* keys;
    std::size_t* counts;
};

// The order keys of the valid values (greater than missing_value_threshold) of rows written into
// their columns' room and counted (the plain kernel, the reference of the others): each key is
// written, but counted only where its value is valid, so that the next one takes its place.
void hold_row_keys_plain(const double* values, row_layout rows, held_key_columns held);
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// The same with the vector instructions: four rows of four neighbouring columns turned into four
// columns of four rows in registers, the valid keys of each packed together by one permutation.
void hold_row_keys_vector(const double* values, row_layout rows, held_key_columns held);
#endif

// Two neighbouring keys of an ascending order.
struct ranked_keys {
    std::int64_t at_rank;
    // The key at the rank after it, or the same key where the rank is the last.
    std::int64_t above;
};

// The keys at ranks `rank` and rank + 1 of the ascending order of the `count` keys (at least one,
// rank below count), ties counted one by one (the plain kernel, the reference of the others). The
// keys are moved about, none lost, so that other ranks may be asked of them after.
ranked_keys keys_at_rank_plain(std::int64_t* keys, std::size_t count, std::size_t rank);
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// The same with the vector instructions: a few keys are ranked in registers by counting, for each,
// the keys below it; more go to the plain kernel.
ranked_keys keys_at_rank_vector(std::int64_t* keys, std::size_t count, std::size_t rank);
#endif

}  // namespace stepavg
