#include "averaging/exact_rounding.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>

namespace stepavg {

namespace {

constexpr int mantissa_bits = 53;
constexpr int smallest_unit_exponent = -1074;  // of the least subnormal
constexpr int largest_biased_exponent = 2046;
constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000;

int top_bit(exact_uint128 magnitude) {
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    if (high != 0) return 127 - std::countl_zero(high);
    return 63 - std::countl_zero(static_cast<std::uint64_t>(magnitude));
}

// Whether the discarded low `shift` bits of `magnitude`, with the inexact part below them, make
// the kept part round up: above half, or a tie with an odd kept part.
bool rounds_up(exact_uint128 magnitude, int shift, bool inexact, bool kept_is_odd) {
    if (shift > 128) return false;  // below a quarter of the least subnormal
    const exact_uint128 half = exact_uint128{1} << (shift - 1);
    const exact_uint128 discarded = shift == 128 ? magnitude : magnitude & ((half << 1) - 1);
    if (discarded != half) return discarded > half;
    return inexact || kept_is_odd;
}

}  // namespace

// The rounding is that of IEEE 754 done by hand: the value lies in [2^e, 2^(e+1)) with e the
// exponent of its top bit, so the double's unit in the last place is 2^(e-52), or 2^-1074 for a
// subnormal. The bits below that unit decide: above half up, below half down, at half to the
// even neighbour. The unknown part d below the magnitude's own unit only matters where the
// discarded bits are exactly half, and then any d > 0 makes them above half: that is why a
// sticky bit suffices once the unit of the magnitude lies below the rounding position. A
// mantissa that rounds up to 2^53 carries into the exponent field by itself, as the fields are
// added rather than joined, and that carry past the largest exponent gives the infinity.
double round_to_double(bool negative, exact_uint128 magnitude, int unit_exponent, bool inexact) {
    const std::uint64_t sign = negative ? sign_bit : 0;
    if (magnitude == 0) return std::bit_cast<double>(sign);
    const int top_exponent = top_bit(magnitude) + unit_exponent;
    const int last_place = std::max(top_exponent - (mantissa_bits - 1), smallest_unit_exponent);
    if (last_place + 1075 > largest_biased_exponent) return std::bit_cast<double>(sign | infinity_bits);
    const int shift = last_place - unit_exponent;
    std::uint64_t mantissa = 0;
    if (shift <= 0) {
        mantissa = static_cast<std::uint64_t>(magnitude) << -shift;
    } else {
        mantissa = shift >= 128 ? 0 : static_cast<std::uint64_t>(magnitude >> shift);
        if (rounds_up(magnitude, shift, inexact, (mantissa & 1) != 0)) ++mantissa;
    }
    std::uint64_t bits = (static_cast<std::uint64_t>(last_place - smallest_unit_exponent) << 52) + mantissa;
    bits = std::min(bits, infinity_bits);
    return std::bit_cast<double>(sign | bits);
}

double round_to_double(const exact_value& value, bool inexact) {
    std::size_t top = value.words.size();
    while (top > 0 && value.words[top - 1] == 0) --top;
    if (top == 0) return round_to_double(value.negative, 0, value.unit_exponent, inexact);
    // The top four words hold at least 97 significant bits, more than a double's 53 and the
    // rounding bit: every word below them only adds to the sticky bit.
    const std::size_t bottom = top >= 4 ? top - 4 : 0;
    exact_uint128 leading = 0;
    for (std::size_t index = top; index > bottom; --index) leading = (leading << 32) | value.words[index - 1];
    bool sticky = inexact;
    for (std::size_t index = 0; index < bottom && !sticky; ++index) sticky = value.words[index] != 0;
    return round_to_double(value.negative, leading, value.unit_exponent + 32 * static_cast<int>(bottom), sticky);
}

void trim(exact_value& value) {
    while (!value.words.empty() && value.words.back() == 0) value.words.pop_back();
    const auto first =
        std::find_if(value.words.begin(), value.words.end(), [](std::uint32_t word) { return word != 0; });
    const auto dropped = first - value.words.begin();
    value.words.erase(value.words.begin(), first);
    value.unit_exponent += 32 * static_cast<int>(dropped);
}

void lower_unit(exact_value& value, int unit_exponent) {
    const int shift = value.unit_exponent - unit_exponent;
    value.words.insert(value.words.begin(), static_cast<std::size_t>(shift / 32), 0);
    const int bit_shift = shift % 32;
    if (bit_shift != 0) {
        std::uint32_t carry = 0;
        for (std::uint32_t& word : value.words) {
            const std::uint32_t shifted = (word << bit_shift) | carry;
            carry = word >> (32 - bit_shift);
            word = shifted;
        }
        if (carry != 0) value.words.push_back(carry);
    }
    value.unit_exponent = unit_exponent;
}

int top_bit_exponent(const exact_value& value) {
    std::size_t top = value.words.size();
    while (top > 1 && value.words[top - 1] == 0) --top;
    const int bit = 31 - std::countl_zero(value.words[top - 1]);
    return value.unit_exponent + 32 * static_cast<int>(top - 1) + bit;
}

bool divide(exact_value& value, std::uint64_t divisor) {
    exact_uint128 remainder = 0;
    for (std::size_t index = value.words.size(); index > 0; --index) {
        const exact_uint128 dividend = (remainder << 32) | value.words[index - 1];
        value.words[index - 1] = static_cast<std::uint32_t>(dividend / divisor);
        remainder = dividend % divisor;
    }
    return remainder != 0;
}

exact_value multiply(const exact_value& left, const exact_value& right) {
    exact_value product{.negative = false,
                        .words = std::vector<std::uint32_t>(left.words.size() + right.words.size(), 0),
                        .unit_exponent = left.unit_exponent + right.unit_exponent};
    for (std::size_t i = 0; i < left.words.size(); ++i) {
        if (left.words[i] == 0) continue;
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < right.words.size(); ++j) {
            const std::uint64_t sum = std::uint64_t{left.words[i]} * right.words[j] + product.words[i + j] + carry;
            product.words[i + j] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        product.words[i + right.words.size()] = static_cast<std::uint32_t>(carry);
    }
    return product;
}

void multiply(exact_value& value, std::uint64_t factor) {
    exact_uint128 carry = 0;
    for (std::uint32_t& word : value.words) {
        const exact_uint128 product = exact_uint128{word} * factor + carry;
        word = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    for (; carry != 0; carry >>= 32) value.words.push_back(static_cast<std::uint32_t>(carry));
}

exact_value subtract_magnitudes(const exact_value& larger, const exact_value& smaller) {
    exact_value difference = larger;
    difference.negative = false;
    std::int64_t borrow = 0;
    for (std::size_t index = 0; index < difference.words.size(); ++index) {
        const std::int64_t term = index < smaller.words.size() ? std::int64_t{smaller.words[index]} : 0;
        std::int64_t word = std::int64_t{difference.words[index]} - term - borrow;
        borrow = word < 0 ? 1 : 0;
        word += borrow << 32;
        difference.words[index] = static_cast<std::uint32_t>(word);
    }
    return difference;
}

}  // namespace stepavg
