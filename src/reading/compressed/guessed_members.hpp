#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "reading/compressed/inflater.hpp"
#include "reading/compressed/whole_members.hpp"

namespace stepavg {

// The common gzip members of a file made by concatenating gzip files (cat a.gz b.gz) tell
// neither their size nor where the next one begins. Their starts are guessed instead, from
// the fixed header that every member begins with, and the members from each guessed start are
// inflated apart, on several threads at once. A guess is taken only once the members before
// it, inflated from a start known to be right, are found to end exactly there: a wrong guess
// (those bytes inside a member's deflate data) costs time, never a byte.

// How the members are cut at guessed starts. A piece is at least `least_piece` compressed bytes
// (about a megabyte inflated, as the other pieces), and ends at the first possible start of a
// member behind that. Where none is found within `reach` bytes more, the member is larger than
// that: the guessing stops there, and the stream reads on on one thread until a member ends.
// A guessed piece is inflated to at most `most_inflated` bytes (a ratio that only data made to
// be compressed has) before the stream goes on from it on one thread. The tests and the fuzzer
// take small ones, so that small inputs are cut at guesses too.
struct member_guessing {
    std::size_t least_piece = std::size_t{256} << 10;
    std::size_t reach = std::size_t{4} << 20;
    std::size_t most_inflated = std::size_t{8} << 20;
};

// The first offset at or after `from` in `bytes` where a gzip member may begin, judged by the
// ten bytes of its fixed header: the magic number, deflate, no reserved flag, an XFL and an OS
// that gzip defines. `bytes.size()` when there is none whose header lies wholly in `bytes`.
std::size_t possible_member_start(std::span<const char> bytes, std::size_t from);

// Inflates the gzip members that `compressed` begins with, as the inflater of the whole stream
// would read them there (`behind_a_member`: members came before), into `into` (cleared first;
// room for `expected_inflated` bytes at first, and at most `most_inflated` bytes). `last`: nothing follows `compressed` in the input. The inflater itself comes back
// when its input ran out, or its room did, inside a member (`into.consumed` bytes in), so that
// the member can be read on from there; nothing when the members ended exactly at the end of
// `compressed`, or on an error (in `into`).
std::unique_ptr<inflater> inflate_from_a_member_start(std::span<const char> compressed, bool behind_a_member, bool last,
                                                      std::size_t expected_inflated, std::size_t most_inflated,
                                                      inflated_members& into);

}  // namespace stepavg
