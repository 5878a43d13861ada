#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "averaging/exact_rounding.hpp"
#include "averaging/fixed_point_digits.hpp"
#include "averaging/on_demand.hpp"
#include "common/exact_window.hpp"

namespace stepavg {

__extension__ using exact_int128 = __int128;

// The exact sum of doubles, rounded once when it is read: rounded() is the double nearest to
// the true sum (ties to even), what Python's math.fsum gives, and mean(count) the double nearest
// to the true sum divided by the count. Neither depends on the order of the adds nor on how
// sums of parts were merged. The superaccumulator is had from the heap the first time a sum
// needs it, so that the sums of a wide table take a few dozen bytes a column; that add, and
// the rounding of a sum that reached it, are the only ones that allocate (and may throw
// std::bad_alloc).
//
// Infinities and NaN follow IEEE addition: an infinity makes the sum that infinity, both signs
// or a NaN make it NaN, whatever the finite values. A finite sum beyond the largest double
// rounds to the infinity of its sign, as IEEE rounding does; its mean may still be finite. The
// sum of nothing is +0.0, of only negative zeros -0.0, and an exact zero otherwise +0.0.
class exact_sum {
public:
    // Adds `value`. The common case takes a few instructions, no conversion and one branch: a
    // value of the fast window (common/exact_window.hpp) is counted by the bit patterns of its
    // two parts in two 64-bit counters. Any other value goes to a superaccumulator over the whole
    // range of doubles.
    void add(double value) {
        const exact_window::split_value parts = exact_window::split(value);
        if (parts.inside) [[likely]] {
            high_bits_ += parts.high_bits;
            low_bits_ += parts.low_bits;
            zero_signs_ |= exact_window::zero_sign_bits(value);
            if (++window_adds_ == window_capacity) [[unlikely]]
                empty_window();
            return;
        }
        add_outside_window(value);
    }

    // Adds `adds` values of the fast window (at most its capacity) that were counted elsewhere,
    // as add() counts them: `high_units` and `low_units`, the sums of their two parts in units
    // of 2^-11 and 2^-62 (the sums of the patterns less `adds` times the splitters' patterns,
    // modulo 2^64), and whether they were `all_negative_zeros`. The sum is then bit for bit what
    // adding each of them with add() gives.
    void add_window(std::int64_t high_units, std::int64_t low_units, std::uint32_t adds, bool all_negative_zeros) {
        if (adds == 0) return;
        // Both windows' counts stay within the bounds of one full window, which the wide counter
        // is made for: the window is emptied first where the two together would exceed it.
        if (window_adds_ + adds > window_capacity) empty_window();
        high_bits_ += static_cast<std::uint64_t>(high_units) + adds * high_splitter_bits;
        low_bits_ += static_cast<std::uint64_t>(low_units) + adds * low_splitter_bits;
        // Any bit tells a value other than -0.0.
        zero_signs_ |= all_negative_zeros ? 0 : 1;
        window_adds_ += adds;
        if (window_adds_ == window_capacity) empty_window();
    }

    // Makes the sum that of nothing, as a sum just made. Cheaper than assigning one: the
    // superaccumulator, hundreds of bytes, is emptied only where a value reached it, and kept
    // for the next values of the column.
    void clear() {
        if (uses_digits_) digits_.made() = digits{};
        high_bits_ = 0;
        low_bits_ = 0;
        window_adds_ = 0;
        windows_in_wide_counter_ = 0;
        wide_counter_ = 0;
        zero_signs_ = 0;
        uses_digits_ = false;
        has_nan_ = false;
        has_positive_infinity_ = false;
        has_negative_infinity_ = false;
    }

    // Adds every value that `other` holds, exactly: merging sums of parts in any grouping gives
    // the sum of all the values in one sequence. As a rule a few instructions: the sums of many
    // blocks merge into their total without touching its superaccumulator.
    void merge(const exact_sum& other) {
        // The common case, a block's sum of the window alone into a total whose wide counter has
        // room for it (see merge_otherwise()), inline: a merge per column and block.
        if (!other.uses_digits_ && other.holds_finite_sum() && other.windows_in_wide_counter_ == 0 &&
            windows_in_wide_counter_ + 1 < windows_per_wide_counter) {
            zero_signs_ |= other.zero_signs_;
            if (other.window_adds_ == 0) return;
            wide_counter_ += other.window_total();
            ++windows_in_wide_counter_;
            return;
        }
        merge_otherwise(other);
    }

    // The exact sum rounded once to the nearest double, ties to even.
    double rounded() const;

    // The exact sum divided by `count` (at least 1), rounded once to the nearest double, ties to
    // even. An infinite or NaN sum gives itself; an exact zero, the signed zero of rounded().
    double mean(std::uint64_t count) const;

    // The exact sum as a number, without rounding (its sign is that of the sum, never of a
    // zero). Only for finite sums, which holds_finite_sum() says.
    exact_value exact() const;

    // False once an infinity or a NaN was added.
    bool holds_finite_sum() const { return !has_nan_ && !has_positive_infinity_ && !has_negative_infinity_; }

    // The exact sum in units of 2^-62 where the window's counters hold it all: every value added
    // was of the fast window, and their windows did not pass the wide counter. Nothing otherwise.
    std::optional<exact_int128> window_sum() const {
        if (uses_digits_ || !holds_finite_sum()) return std::nullopt;
        return window_total();
    }

private:
    // The units of the two window counters and of the sum of emptied windows.
    static constexpr int high_unit_exponent = exact_window::high_unit_exponent;
    static constexpr int low_unit_exponent = exact_window::low_unit_exponent;
    static constexpr std::uint64_t high_splitter_bits = exact_window::high_splitter_bits;
    static constexpr std::uint64_t low_splitter_bits = exact_window::low_splitter_bits;
    // A window holds at most 2^10 adds of at most 2^50 units in each counter: both stay below
    // 2^60, and 2^10 windows in the wide counter below 2^122 (a window being below 2^112 units
    // of 2^-62), so that their total fits a signed 128-bit integer with room to spare.
    static constexpr std::uint32_t window_capacity = exact_window::capacity;
    static constexpr std::uint32_t windows_per_wide_counter = std::uint32_t{1} << 10;
    static_assert(window_capacity == std::uint32_t{1} << 10);
    // The superaccumulator covers every double, from 2^-1074 to below 2^1024, and sums of up to
    // 2^64 of them: 2162 bits, under 68 digits of 32 less the three an add may touch.
    static constexpr int least_exponent = -1074;
    using digits = fixed_point_digits<72, least_exponent>;

    __extension__ using int128 = __int128;

    void empty_window();
    // merge() of every other case.
    void merge_otherwise(const exact_sum& other);
    void add_outside_window(double value);
    // rounded() and mean() where the sum is not a finite nonzero one of the window and the wide
    // counter alone.
    double rounded_otherwise() const;
    double mean_otherwise(std::uint64_t count) const;
    // The sum of the window and the wide counter, in units of 2^-62.
    int128 window_total() const {
        return wide_counter_ +
               static_cast<int128>(high_units()) * (int128{1} << (high_unit_exponent - low_unit_exponent)) +
               low_units();
    }
    // The superaccumulator with everything else added, for a sum that reached it.
    digits all_digits() const;
    // Sets `result` to the infinity or NaN that the added infinities and NaN make; false where
    // none was added.
    bool special_result(double& result) const;
    // Whether at least one value was added and every one was -0.0: the sign of an exact zero.
    bool holds_only_negative_zeros() const;

    // The window's counts of 2^-11 and of 2^-62, as the counters hold them.
    std::int64_t high_units() const {
        return static_cast<std::int64_t>(high_bits_ - window_adds_ * high_splitter_bits);
    }
    std::int64_t low_units() const { return static_cast<std::int64_t>(low_bits_ - window_adds_ * low_splitter_bits); }

    std::uint64_t high_bits_ = 0;
    std::uint64_t low_bits_ = 0;
    std::uint32_t window_adds_ = 0;
    std::uint32_t windows_in_wide_counter_ = 0;
    int128 wide_counter_ = 0;
    // The bits of every value added, negative zero's bits flipped to 0: zero when only negative
    // zeros were added.
    std::uint64_t zero_signs_ = 0;
    // Whether anything was added to digits_, which holds zero (or is not made) until then.
    bool uses_digits_ = false;
    bool has_nan_ = false;
    bool has_positive_infinity_ = false;
    bool has_negative_infinity_ = false;
    on_demand<digits> digits_;
};

}  // namespace stepavg
