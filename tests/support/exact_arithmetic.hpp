#pragma once

// Exact arithmetic on doubles, the truth that the tests hold the program's sums, means and
// standard deviations to. Every finite double is a whole number of units of 2^-1074 (its
// significand shifted to that common exponent), so a sum of doubles is a whole number of those
// units too, kept here in a plain big integer, and every square a whole number of units of
// 2^-2148. A result is rounded to a double once, by hand: to nearest, ties to even. The code is
// schoolbook arithmetic on 32-bit digits, slow and plain on purpose, and shares nothing with
// the program's own exact sums.

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace stepavg_test {

// A whole number of any size, not negative.
class natural {
public:
    natural() = default;
    explicit natural(std::uint64_t value) {
        for (; value != 0; value >>= 32) digits_.push_back(static_cast<std::uint32_t>(value));
    }

    bool is_zero() const { return digits_.empty(); }

    // The number of bits up to the highest one set; 0 for zero.
    std::size_t bit_length() const {
        if (digits_.empty()) return 0;
        std::size_t bits = 32 * (digits_.size() - 1);
        for (std::uint32_t top = digits_.back(); top != 0; top >>= 1) ++bits;
        return bits;
    }

    // Whether the bit of weight 2^index is set.
    bool bit(std::size_t index) const {
        const std::size_t digit = index / 32;
        return digit < digits_.size() && ((digits_[digit] >> (index % 32)) & 1U) != 0;
    }

    // Whether any bit of weight below 2^index is set.
    bool any_bit_below(std::size_t index) const {
        for (std::size_t i = 0; i < index; ++i) {
            if (bit(i)) return true;
        }
        return false;
    }

    // The number times 2^bits.
    natural shifted_left(std::size_t bits) const {
        natural result;
        if (is_zero()) return result;
        result.digits_.assign(bits / 32, 0);
        std::uint32_t carry = 0;
        const unsigned within = bits % 32;
        for (const std::uint32_t digit : digits_) {
            const std::uint64_t wide = (std::uint64_t{digit} << within) | carry;
            result.digits_.push_back(static_cast<std::uint32_t>(wide));
            carry = within == 0 ? 0 : static_cast<std::uint32_t>(wide >> 32);
        }
        if (carry != 0) result.digits_.push_back(carry);
        return result;
    }

    // The number divided by 2^bits, rounded down.
    natural shifted_right(std::size_t bits) const {
        natural result;
        for (std::size_t i = bits; i < bit_length(); ++i) {
            if (bit(i)) result.set_bit(i - bits);
        }
        return result;
    }

    // The low 64 bits.
    std::uint64_t low_word() const {
        std::uint64_t word = 0;
        for (std::size_t i = std::min<std::size_t>(digits_.size(), 2); i-- > 0;) word = (word << 32) | digits_[i];
        return word;
    }

    friend natural operator+(const natural& a, const natural& b) {
        natural sum;
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < std::max(a.digits_.size(), b.digits_.size()); ++i) {
            carry += std::uint64_t{a.digit(i)} + b.digit(i);
            sum.digits_.push_back(static_cast<std::uint32_t>(carry));
            carry >>= 32;
        }
        if (carry != 0) sum.digits_.push_back(static_cast<std::uint32_t>(carry));
        return sum;
    }

    // a - b, for a >= b.
    friend natural operator-(const natural& a, const natural& b) {
        if (a < b) throw std::logic_error("natural: a difference below zero");
        natural difference;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < a.digits_.size(); ++i) {
            std::int64_t digit = std::int64_t{a.digit(i)} - b.digit(i) - borrow;
            borrow = digit < 0 ? 1 : 0;
            if (digit < 0) digit += std::int64_t{1} << 32;
            difference.digits_.push_back(static_cast<std::uint32_t>(digit));
        }
        difference.trim();
        return difference;
    }

    friend natural operator*(const natural& a, const natural& b) {
        natural product;
        if (a.is_zero() || b.is_zero()) return product;
        product.digits_.assign(a.digits_.size() + b.digits_.size(), 0);
        for (std::size_t i = 0; i < a.digits_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.digits_.size(); ++j) {
                carry += std::uint64_t{a.digits_[i]} * b.digits_[j] + product.digits_[i + j];
                product.digits_[i + j] = static_cast<std::uint32_t>(carry);
                carry >>= 32;
            }
            product.digits_[i + b.digits_.size()] = static_cast<std::uint32_t>(carry);
        }
        product.trim();
        return product;
    }

    // The quotient rounded down and the remainder of a division by `divisor`, not 0.
    std::pair<natural, std::uint32_t> divided_by(std::uint32_t divisor) const {
        natural quotient;
        quotient.digits_.assign(digits_.size(), 0);
        std::uint64_t remainder = 0;
        for (std::size_t i = digits_.size(); i-- > 0;) {
            remainder = (remainder << 32) | digits_[i];
            quotient.digits_[i] = static_cast<std::uint32_t>(remainder / divisor);
            remainder %= divisor;
        }
        quotient.trim();
        return {quotient, static_cast<std::uint32_t>(remainder)};
    }

    friend std::strong_ordering operator<=>(const natural& a, const natural& b) {
        if (a.digits_.size() != b.digits_.size()) return a.digits_.size() <=> b.digits_.size();
        for (std::size_t i = a.digits_.size(); i-- > 0;) {
            if (a.digits_[i] != b.digits_[i]) return a.digits_[i] <=> b.digits_[i];
        }
        return std::strong_ordering::equal;
    }
    friend bool operator==(const natural& a, const natural& b) = default;

private:
    std::uint32_t digit(std::size_t i) const { return i < digits_.size() ? digits_[i] : 0; }
    void set_bit(std::size_t index) {
        if (digits_.size() <= index / 32) digits_.resize(index / 32 + 1, 0);
        digits_[index / 32] |= std::uint32_t{1} << (index % 32);
    }
    void trim() {
        while (!digits_.empty() && digits_.back() == 0) digits_.pop_back();
    }

    std::vector<std::uint32_t> digits_;  // least significant first, no zero digit on top
};

// A whole number with a sign.
struct integer {
    bool negative = false;  // never for zero
    natural magnitude;

    friend integer operator+(const integer& a, const integer& b) {
        if (a.negative == b.negative) return made(a.negative, a.magnitude + b.magnitude);
        if (a.magnitude >= b.magnitude) return made(a.negative, a.magnitude - b.magnitude);
        return made(b.negative, b.magnitude - a.magnitude);
    }
    static integer made(bool negative, natural magnitude) {
        return {negative && !magnitude.is_zero(), std::move(magnitude)};
    }
};

// Units of 2^-1074 below the lowest bit of every double: the exponent of the common unit.
inline constexpr int least_exponent = -1074;

// A finite double as a whole number of units of 2^-1074, exactly.
inline integer units_of(double value) {
    if (!std::isfinite(value)) throw std::logic_error("units_of: not a finite double");
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1), or 0
    // fraction * 2^53 is the 53-bit significand, a whole number exactly.
    auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53 - least_exponent;
    // A subnormal's significand has fewer bits, its low ones zero: shifted down exactly.
    for (; shift < 0; ++shift) significand >>= 1;
    if (significand == 0) return {};
    return integer::made(std::signbit(value), natural(significand).shifted_left(static_cast<std::size_t>(shift)));
}

// The double nearest to (`magnitude` + a part below its last unit that is not zero exactly
// when `inexact`) times 2^`exponent`, ties to even, with the sign given; the infinity of that
// sign past the largest double. With `inexact`, `magnitude` holds at least two bits below the
// 53 of a double.
inline double rounded_once(const natural& magnitude, int exponent, bool inexact, bool negative) {
    const auto length = static_cast<int>(magnitude.bit_length());
    double value = 0.0;
    if (length != 0) {
        // The exponent of the result's last bit: 53 bits below its first, never below 2^-1074.
        const int last_bit_exponent = std::max(exponent + length - 53, least_exponent);
        const int dropped = last_bit_exponent - exponent;
        if (dropped <= 0) {
            if (inexact) throw std::logic_error("rounded_once: too few bits for the rounding");
            value = std::ldexp(static_cast<double>(magnitude.low_word()), exponent);
        } else {
            const auto below = static_cast<std::size_t>(dropped);
            std::uint64_t kept = magnitude.shifted_right(below).low_word();  // at most 53 bits
            const bool half = magnitude.bit(below - 1);
            const bool beyond_half = inexact || magnitude.any_bit_below(below - 1);
            if (half && (beyond_half || (kept & 1U) != 0)) ++kept;
            // kept is at most 2^53, a double exactly; ldexp is exact or overflows to infinity.
            value = std::ldexp(static_cast<double>(kept), last_bit_exponent);
        }
    }
    return negative ? -value : value;
}

// What adding some doubles comes to, exactly: the finite ones as a whole number of units of
// 2^-1074, the infinities and NaN apart.
struct exact_total {
    integer units;
    std::uint64_t count = 0;
    std::uint64_t negative_zeros = 0;
    bool positive_infinity = false;
    bool negative_infinity = false;
    bool nan = false;

    void add(double value) {
        ++count;
        if (std::isnan(value)) {
            nan = true;
        } else if (std::isinf(value)) {
            (value > 0 ? positive_infinity : negative_infinity) = true;
        } else {
            if (value == 0.0 && std::signbit(value)) ++negative_zeros;
            units = units + units_of(value);
        }
    }

    // An infinity or NaN that IEEE addition makes of the values, if any.
    std::optional<double> not_finite() const {
        if (nan || (positive_infinity && negative_infinity)) return std::numeric_limits<double>::quiet_NaN();
        if (positive_infinity) return std::numeric_limits<double>::infinity();
        if (negative_infinity) return -std::numeric_limits<double>::infinity();
        return std::nullopt;
    }

    // The zero that IEEE addition makes of values whose sum is exactly zero: -0 only when every
    // value was -0.
    double signed_zero() const { return count != 0 && negative_zeros == count ? -0.0 : 0.0; }

    // The exact sum rounded once to the nearest double, ties to even (math.fsum's result).
    double sum() const {
        if (const std::optional<double> special = not_finite()) return *special;
        if (units.magnitude.is_zero()) return signed_zero();
        return rounded_once(units.magnitude, least_exponent, false, units.negative);
    }

    // The exact sum divided by `divisor`, rounded once to the nearest double, ties to even.
    double quotient(std::uint32_t divisor) const {
        if (const std::optional<double> special = not_finite()) return *special;
        if (units.magnitude.is_zero()) return signed_zero();
        // Enough bits above the divisor's for a quotient of 53 bits, a rounding bit and more.
        const std::size_t extra = 32 + 64;
        const auto [whole, remainder] = units.magnitude.shifted_left(extra).divided_by(divisor);
        return rounded_once(whole, least_exponent - static_cast<int>(extra), remainder != 0, units.negative);
    }
    double mean() const { return quotient(static_cast<std::uint32_t>(count)); }
};

inline exact_total exact_total_of(const std::vector<double>& values) {
    exact_total total;
    for (const double value : values) total.add(value);
    return total;
}

// Whether `written` lies within one unit in its last place of the sample standard deviation
// (divisor n - 1) of `values`, finite and at least two. Decided exactly, without a square
// root: with S the sum and Q the sum of squares in their common units, the variance is
// D / (n (n - 1)) for D = n Q - S^2, so |written - true| <= u holds exactly when
// n (n - 1) (written - u)^2 <= D <= n (n - 1) (written + u)^2, u being the spacing of the
// doubles above `written` (the lower bound dropped where written - u < 0).
inline bool within_one_unit_of_the_standard_deviation(double written, const std::vector<double>& values) {
    if (values.size() < 2 || !(written >= 0.0) || !std::isfinite(written)) return false;
    natural sum_of_squares;
    integer sum;
    for (const double value : values) {
        const integer units = units_of(value);
        sum = sum + units;
        sum_of_squares = sum_of_squares + units.magnitude * units.magnitude;
    }
    const natural count(values.size());
    const natural deviations = count * sum_of_squares - sum.magnitude * sum.magnitude;
    const natural pairs = count * natural(values.size() - 1);
    const natural value_units = units_of(written).magnitude;
    const double above = std::nextafter(written, std::numeric_limits<double>::infinity());
    if (!std::isfinite(above)) return false;
    const natural unit = units_of(above).magnitude - value_units;
    const natural upper = value_units + unit;
    if (deviations > pairs * upper * upper) return false;
    if (value_units <= unit) return true;
    const natural lower = value_units - unit;
    return pairs * lower * lower <= deviations;
}

}  // namespace stepavg_test
