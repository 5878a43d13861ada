#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "reading/kernels/exact_row_sums.hpp"
#include "reading/kernels/order_ranks.hpp"
#include "reading/kernels/row_extremes.hpp"
#include "reading/kernels/row_sums.hpp"
#include "reading/kernels/token_index.hpp"

namespace stepavg {

class record_batch;

// How numbers are read. The fast ways take the short forms of whole tokens from an index of the
// block: four tokens at a time where the processor has the vector instructions for it, one by one
// otherwise. The general way takes every number piece by piece. All read the same: the general
// way is kept as the reference that tests hold the fast ways to.
enum class read_strategy : std::uint8_t { fastest, short_forms, general_only };

// The kernels of the reading that come in a plain form and, on processors with the vector
// instructions, in a vector form: finding the token bounds of a stretch, reading records of
// short forms from the indexed tokens, adding the valid values of rows and taking their
// extremes, ranking the values of a block. On x86-64 a set between them finds the token bounds
// with the vector instructions that every such processor has and takes the plain kernels for
// the rest; where the processor has the AVX-512 instructions, the widest set finds the bounds
// and reads the short forms with them. A set is chosen here, the one place that asks the
// processor, and handed to the stages that use them.
struct reading_kernels {
    const char* name;
    token_index::bounds_finder find_token_bounds;
    // Reads records of short forms into the batch: how many from the first are short forms
    // throughout (see short_token_vectors.hpp).
    std::size_t (*read_short_records)(const char* origin, const std::uint32_t* bounds, record_batch& batch,
                                      std::size_t record_count);
    void (*add_rows)(const double* values, row_layout rows, double* sums, std::int64_t* counts);
    // Sets the windows of exact sums of the columns to those of the valid values of at most
    // exact_window::capacity rows (see exact_row_sums.hpp).
    void (*count_exact_windows)(const double* values, row_layout rows, exact_window_columns windows);
    // Takes the least and greatest valid values of rows into the extremes of the columns (see
    // row_extremes.hpp).
    void (*take_row_extremes)(const double* values, row_layout rows, double* mins, double* maxs);
    // The keys at a rank and the rank after it, of a block's values for a median or a
    // percentile (see order_ranks.hpp).
    ranked_keys (*keys_at_rank)(std::int64_t* keys, std::size_t count, std::size_t rank);
    // Writes the order keys of the valid values of rows behind those held (see order_ranks.hpp).
    void (*hold_row_keys)(const double* values, row_layout rows, held_key_columns held);
};

// The plain kernels, on every processor.
const reading_kernels& plain_kernels();
// Every set that this processor can run, slowest first: the plain one, then the vector ones
// where it can.
std::span<const reading_kernels* const> runnable_kernels();
// The environment variable that forces a set of kernels on a run, by its name ("plain",
// "narrow_vector", "vector", "wide_vector"), so that the tests can run the program on a set other than the
// fastest of their machine.
inline constexpr const char* kernels_variable = "STEPAVG_KERNELS";
// The set that a name asks for ("narrow_vector" or "narrow vector" alike) where this
// processor can run it; the fastest set that it can run where nothing is asked, or a set that
// it cannot run, or no set at all.
const reading_kernels& kernels_named(std::optional<std::string> asked);
// The set that the runs take: kernels_named() of the variable's value, read on first use.
const reading_kernels& chosen_kernels();
// The set of a read strategy (the chosen set for the fastest reads); nothing for the general
// reads alone, which use none.
const reading_kernels* kernels_of(read_strategy strategy);

}  // namespace stepavg
