#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "averaging/exact_rounding.hpp"

namespace stepavg {

// An exact sum of integers placed at any bit position from 0 up to about 32 * digit_count - 96,
// in units of 2^unit_exponent: the superaccumulator behind the exact sums, for the values that
// their fast window does not hold and for the totals of many blocks. Each cell holds a 32-bit
// digit in a signed 64-bit integer, so that the carries can wait: an add puts less than 2^32
// into each of at most three cells, and the cells are settled (each carry moved into the cell
// above, which leaves digits in [0, 2^32)) before 2^30 adds could make one exceed 2^62.
template <std::size_t digit_count, int unit_exponent>
class fixed_point_digits {
public:
    // Adds plus or minus magnitude * 2^position; 0 <= position <= 32 * (digit_count - 3) - 1.
    void add(std::uint64_t magnitude, bool negative, int position) {
        const auto cell = static_cast<std::size_t>(position / 32);
        const exact_uint128 placed = exact_uint128{magnitude} << (position % 32);
        const auto pieces = std::array<std::int64_t, 3>{static_cast<std::int64_t>(placed & low_digit),
                                                        static_cast<std::int64_t>((placed >> 32) & low_digit),
                                                        static_cast<std::int64_t>(placed >> 64)};
        for (std::size_t index = 0; index < pieces.size(); ++index)
            cells_[cell + index] += negative ? -pieces[index] : pieces[index];
        if (++unsettled_adds_ == settling_interval) {
            settle(cells_);
            unsettled_adds_ = 0;
        }
    }

    // Adds the sum of `other`, exactly.
    void add(const fixed_point_digits& other) {
        auto settled_other = other.cells_;
        settle(settled_other);
        settle(cells_);
        for (std::size_t index = 0; index < digit_count; ++index) cells_[index] += settled_other[index];
        unsettled_adds_ = 2;  // each cell now holds less than twice what one settled digit can
    }

    // Whether nothing but zeros was ever added since the start.
    bool holds_zero() const {
        for (const std::int64_t cell : cells_)
            if (cell != 0) return false;
        return true;
    }

    // The exact sum, in units of 2^unit_exponent.
    exact_value value() const {
        auto cells = cells_;
        settle(cells);
        exact_value result{.negative = cells.back() < 0, .words = {}, .unit_exponent = unit_exponent};
        if (result.negative) {
            for (std::int64_t& cell : cells) cell = -cell;
            settle(cells);
        }
        result.words.reserve(digit_count);
        for (const std::int64_t cell : cells) result.words.push_back(static_cast<std::uint32_t>(cell));
        return result;
    }

private:
    static constexpr exact_uint128 low_digit = 0xFFFFFFFF;
    static constexpr std::uint32_t settling_interval = std::uint32_t{1} << 30;

    // Moves every carry up, leaving the same number with digits in [0, 2^32) below a signed top
    // cell. The top cell is far above any sum of up to 2^64 values in range, so it never wraps.
    static void settle(std::array<std::int64_t, digit_count>& cells) {
        for (std::size_t index = 0; index + 1 < digit_count; ++index) {
            const std::int64_t carry = cells[index] >> 32;
            cells[index] -= carry * (std::int64_t{1} << 32);
            cells[index + 1] += carry;
        }
    }

    std::array<std::int64_t, digit_count> cells_{};
    std::uint32_t unsettled_adds_ = 0;
};

}  // namespace stepavg
