/*
 * Builds the table of kernel sets that the running processor can use and picks one of them by name
 * or by read strategy. The processor is asked once, when runnable() is first called, and the sets
 * it can run are kept slowest first, so the last one is the fastest. chosen_kernels() passes the
 * environment's value through kernels_named() and keeps the answer, which kernels_of() hands out
 * for the fastest strategy. Callers get references or pointers to constants of static lifetime, so
 * they own and free nothing.
 */
#include "reading/kernels/reading_kernels.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/vector_instructions.hpp"
#include "reading/kernels/short_token_vectors.hpp"

namespace stepavg {

namespace {

// The initializers follow the order of the members of reading_kernels, as in the sets below.
constexpr reading_kernels plain_set{"plain",
                                    find_token_bounds_plain,
                                    read_short_records_plain,
                                    add_rows_plain,
                                    count_exact_windows_plain,
                                    take_row_extremes_plain,
                                    keys_at_rank_plain,
                                    hold_row_keys_plain};

#if defined(STEPAVG_VECTOR_TARGET_BUILT)
// On every x86-64 processor: the token bounds found with the first vector instructions.
constexpr reading_kernels narrow_vector_set{
    "narrow vector",           find_token_bounds_narrow_vector, read_short_records_plain, add_rows_plain,
    count_exact_windows_plain, take_row_extremes_plain,         keys_at_rank_plain,       hold_row_keys_plain};
constexpr reading_kernels vector_set{"vector",
                                     find_token_bounds_vector,
                                     read_short_record_tokens,
                                     add_rows_vector,
                                     count_exact_windows_vector,
                                     take_row_extremes_vector,
                                     keys_at_rank_vector,
                                     hold_row_keys_vector};
// Where the processor has the AVX-512 instructions too: the token bounds of 64 bytes packed at once.
constexpr reading_kernels wide_vector_set{
    "wide vector",       find_token_bounds_wide_vector, read_short_record_tokens_wide,
    add_rows_vector,     count_exact_windows_vector,    take_row_extremes_vector,
    keys_at_rank_vector, hold_row_keys_vector};
#endif

// The first `count` pointers are set and the rest stay null, so readers must stop at `count`.
struct runnable_sets {
    std::array<const reading_kernels*, 4> sets{};
    std::size_t count = 0;
};

runnable_sets find_runnable_sets() {
    runnable_sets found;
    // The plain set goes in unconditionally, so `count` is at least 1 and fastest_runnable_set()
    // can index `count - 1`.
    found.sets[found.count++] = &plain_set;
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
    found.sets[found.count++] = &narrow_vector_set;
    // The order of these lines is the ranking: with both tests true, `count` ends at 4 and the
    // wide set, at index 3, is the fastest.
    if (vector_instructions_available()) found.sets[found.count++] = &vector_set;
    if (wide_vector_instructions_available()) found.sets[found.count++] = &wide_vector_set;
#endif
    return found;
}

// Asked of the processor once, on first use; never changed after.
const runnable_sets& runnable() {
    static const runnable_sets found = find_runnable_sets();
    return found;
}

const reading_kernels& fastest_runnable_set() { return *runnable().sets[runnable().count - 1]; }

}  // namespace

const reading_kernels& plain_kernels() { return plain_set; }

std::span<const reading_kernels* const> runnable_kernels() { return {runnable().sets.data(), runnable().count}; }

const reading_kernels& kernels_named(std::optional<std::string> asked) {
    if (!asked) return fastest_runnable_set();
    // The sets' names hold spaces, so "wide_vector" becomes "wide vector" before the comparison;
    // `asked` is a copy, and the caller's string stays as it was.
    std::replace(asked->begin(), asked->end(), '_', ' ');
    for (const reading_kernels* set : runnable_kernels())
        if (*asked == set->name) return *set;
    return fastest_runnable_set();
}

// Asked of the environment once, on first use, as the processor is; never changed after.
const reading_kernels& chosen_kernels() {
    static const reading_kernels& chosen = kernels_named(platform::environment_value(kernels_variable));
    return chosen;
}

const reading_kernels* kernels_of(read_strategy strategy) {
    switch (strategy) {
    case read_strategy::fastest: return &chosen_kernels();
    // The plain set whatever the environment variable asks for.
    case read_strategy::short_forms: return &plain_kernels();
    case read_strategy::general_only: return nullptr;
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

}  // namespace stepavg
