#include "averaging/exact_sum.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace stepavg {

namespace {

__extension__ using int128 = __int128;

constexpr int fraction_bits = 52;
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
constexpr int special_exponent = 0x7FF;

// The positions in the superaccumulator, in bits above 2^-1074, of the units of the window.
constexpr int high_position = -11 + 1074;
constexpr int low_position = -62 + 1074;

exact_uint128 magnitude_of(int128 value) {
    const auto bits = static_cast<exact_uint128>(value);
    return value < 0 ? ~bits + 1 : bits;
}

// The exponent of the top bit of a magnitude that is not zero.
int top_bit_of(exact_uint128 magnitude) {
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    return high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<std::uint64_t>(magnitude));
}

template <typename Digits>
void add_integer(Digits& digits, std::int64_t value, int position) {
    const auto bits = static_cast<std::uint64_t>(value);
    digits.add(value < 0 ? ~bits + 1 : bits, value < 0, position);
}

template <typename Digits>
void add_wide_integer(Digits& digits, int128 value, int position) {
    const exact_uint128 magnitude = magnitude_of(value);
    digits.add(static_cast<std::uint64_t>(magnitude), value < 0, position);
    digits.add(static_cast<std::uint64_t>(magnitude >> 64), value < 0, position + 64);
}

// Whether `count` is a double exactly: at most 2^53 in magnitude.
bool within_a_double(std::int64_t count) {
    constexpr std::int64_t largest = std::int64_t{1} << 53;
    return count >= -largest && count <= largest;
}

// 2^exponent, for an exponent of the normal doubles.
double power_of_two(int exponent) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << fraction_bits);
}

// The double nearest to `magnitude` * 2^-62 (not zero), ties to even, by the hardware's
// conversion of a 63-bit integer, which rounds so: a wider magnitude is cut to its top 63 bits,
// every bit cut off joined to the last one kept. That bit lies below the rounding bit, so it
// only breaks a tie, as the bits it stands for would. The power of two scales exactly.
double nearest_of_units(exact_uint128 magnitude) {
    const int shift = std::max(0, top_bit_of(magnitude) - 62);
    const exact_uint128 cut_off = magnitude & ((exact_uint128{1} << shift) - 1);
    const auto kept = static_cast<std::uint64_t>(magnitude >> shift) | (cut_off != 0 ? 1 : 0);
    return static_cast<double>(static_cast<std::int64_t>(kept)) * power_of_two(shift + exact_window::low_unit_exponent);
}

// The double nearest to `quotient` * 2^exponent, where `inexact` says that an unknown part
// below its unit was cut off: the quotient lies in [2^61, 2^63), so that the inexact part,
// joined to its last bit, only breaks a tie, which the hardware's conversion of a signed 64-bit
// integer then rounds as the exact value would (to the nearest, ties to even). `exponent` keeps
// the result a normal double, which the power of two scales exactly.
double nearest_of_quotient(std::uint64_t quotient, bool inexact, int exponent) {
    return static_cast<double>(static_cast<std::int64_t>(quotient | (inexact ? 1 : 0))) * power_of_two(exponent);
}

}  // namespace

void exact_sum::empty_window() {
    wide_counter_ = window_total();
    high_bits_ = 0;
    low_bits_ = 0;
    window_adds_ = 0;
    if (++windows_in_wide_counter_ == windows_per_wide_counter) {
        add_wide_integer(digits_.made(), wide_counter_, low_position);
        wide_counter_ = 0;
        windows_in_wide_counter_ = 0;
        uses_digits_ = true;
    }
}

void exact_sum::add_outside_window(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased_exponent = static_cast<int>((bits >> fraction_bits) & special_exponent);
    const bool negative = (bits & exact_window::sign_bit) != 0;
    if (biased_exponent == special_exponent) {
        if ((bits & fraction_mask) != 0) has_nan_ = true;
        else (negative ? has_negative_infinity_ : has_positive_infinity_) = true;
        return;
    }
    zero_signs_ |= exact_window::zero_sign_bits(value);
    // The value is mantissa * 2^(position - 1074): a subnormal has no hidden bit and the
    // exponent of the least normal.
    const std::uint64_t mantissa =
        (bits & fraction_mask) | (biased_exponent == 0 ? 0 : std::uint64_t{1} << fraction_bits);
    const int position = biased_exponent == 0 ? 0 : biased_exponent - 1;
    digits_.made().add(mantissa, negative, position);
    uses_digits_ = true;
}

exact_sum::digits exact_sum::all_digits() const {
    digits all = digits_.get() != nullptr ? *digits_.get() : digits{};
    add_wide_integer(all, wide_counter_, low_position);
    add_integer(all, high_units(), high_position);
    add_integer(all, low_units(), low_position);
    return all;
}

bool exact_sum::holds_only_negative_zeros() const {
    const bool added_any = window_adds_ > 0 || windows_in_wide_counter_ > 0 || uses_digits_;
    return added_any && zero_signs_ == 0;
}

bool exact_sum::special_result(double& result) const {
    if (has_nan_ || (has_positive_infinity_ && has_negative_infinity_)) {
        result = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (has_positive_infinity_ || has_negative_infinity_) {
        result =
            has_positive_infinity_ ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        return true;
    }
    return false;
}

void exact_sum::merge_otherwise(const exact_sum& other) {
    has_nan_ = has_nan_ || other.has_nan_;
    has_positive_infinity_ = has_positive_infinity_ || other.has_positive_infinity_;
    has_negative_infinity_ = has_negative_infinity_ || other.has_negative_infinity_;
    zero_signs_ |= other.zero_signs_;
    // Both sums are moved into this one's superaccumulator, where nothing can overflow; the
    // negative zeros of `other` are kept by zero_signs_, its adds by uses_digits_.
    const bool other_added_any = other.window_adds_ > 0 || other.windows_in_wide_counter_ > 0 || other.uses_digits_;
    if (!other_added_any) return;
    // The other's counters hold at most windows_in_wide_counter_ + 1 windows' worth: while this
    // wide counter has room for that many more, they add there, within its bound.
    if (!other.uses_digits_ &&
        windows_in_wide_counter_ + other.windows_in_wide_counter_ + 1 < windows_per_wide_counter) {
        wide_counter_ += other.window_total();
        windows_in_wide_counter_ += other.windows_in_wide_counter_ + 1;
        return;
    }
    digits& own = digits_.made();
    own.add(other.all_digits());
    add_wide_integer(own, wide_counter_, low_position);
    add_integer(own, high_units(), high_position);
    add_integer(own, low_units(), low_position);
    wide_counter_ = 0;
    high_bits_ = 0;
    low_bits_ = 0;
    window_adds_ = 0;
    windows_in_wide_counter_ = 0;
    uses_digits_ = true;
}

double exact_sum::rounded() const {
    if (!uses_digits_ && holds_finite_sum()) {
        // A block's sum, as a rule: the window alone, each count within the 53 bits of a
        // double. Both parts are then exact doubles, and their addition rounds once, to the
        // nearest of their exact sum; an exact zero of nonzero parts is +0.0, as ever.
        if (windows_in_wide_counter_ == 0) {
            const std::int64_t high = high_units();
            const std::int64_t low = low_units();
            if (within_a_double(high) && within_a_double(low) && (high != 0 || low != 0))
                return static_cast<double>(high) * power_of_two(high_unit_exponent) +
                       static_cast<double>(low) * power_of_two(low_unit_exponent);
        }
        const int128 total = window_total();
        if (total != 0) {
            const double magnitude = nearest_of_units(magnitude_of(total));
            return total < 0 ? -magnitude : magnitude;
        }
    }
    return rounded_otherwise();
}

// Out of line, so that the common sums above keep a small frame.
[[gnu::noinline]] double exact_sum::rounded_otherwise() const {
    double result = 0.0;
    if (special_result(result)) return result;
    const double signed_zero = holds_only_negative_zeros() ? -0.0 : 0.0;
    if (!uses_digits_) return signed_zero;
    // A sum of doubles is a multiple of 2^-1074, so only an exact zero rounds to zero.
    const double sum = round_to_double(all_digits().value());
    return sum == 0 ? signed_zero : sum;
}

double exact_sum::mean(std::uint64_t count) const {
    if (!uses_digits_ && holds_finite_sum() && count != 0) {
        const int128 total = window_total();
        if (total != 0) {
            // Placed with its top bit at 61 + the width of the count, the magnitude is below
            // count * 2^63: its quotient fits 63 bits, which one hardware division gives and a
            // signed conversion takes without a branch on the top bit, and is at least 2^61,
            // more than the 55 significant bits that make the remainder a mere sticky bit. The
            // bits shifted out below, if any, join the sticky bit. The mean lies between
            // 2^-62 / 2^64 and 2^127 * 2^-62: a normal double.
            const exact_uint128 magnitude = magnitude_of(total);
            const int shift = 61 + static_cast<int>(std::bit_width(count)) - top_bit_of(magnitude);
            const exact_uint128 placed = shift >= 0 ? magnitude << shift : magnitude >> -shift;
            const bool dropped = shift < 0 && (magnitude & ((exact_uint128{1} << -shift) - 1)) != 0;
            const exact_uint128 quotient = placed / count;
            const bool inexact = dropped || placed - quotient * count != 0;
            const double mean =
                nearest_of_quotient(static_cast<std::uint64_t>(quotient), inexact, low_unit_exponent - shift);
            return total < 0 ? -mean : mean;
        }
    }
    return mean_otherwise(count);
}

[[gnu::noinline]] double exact_sum::mean_otherwise(std::uint64_t count) const {
    double result = 0.0;
    if (special_result(result)) return result;
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    const double signed_zero = holds_only_negative_zeros() ? -0.0 : 0.0;
    if (!uses_digits_) return signed_zero;
    exact_value sum = all_digits().value();
    trim(sum);
    if (sum.words.empty()) return signed_zero;
    // 128 bits below the sum's lowest bit: its quotient by less than 2^64 keeps more than 64
    // significant bits.
    lower_unit(sum, sum.unit_exponent - 128);
    const bool inexact = divide(sum, count);
    return round_to_double(sum, inexact);
}

exact_value exact_sum::exact() const {
    if (uses_digits_) return all_digits().value();
    const int128 total = window_total();
    exact_uint128 magnitude = magnitude_of(total);
    exact_value value{.negative = total < 0, .words = {}, .unit_exponent = low_unit_exponent};
    for (int word = 0; word < 4; ++word, magnitude >>= 32) value.words.push_back(static_cast<std::uint32_t>(magnitude));
    return value;
}

}  // namespace stepavg
