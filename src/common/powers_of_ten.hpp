#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace stepavg {

// The powers of ten by which numbers are read and written, each exact in its type: the reads
// scale a mantissa by them, the writing of means makes digits with them. One table for both
// stages, so that it sits below them.

// 10^0 to 10^19, the largest power of ten below 2^64.
inline constexpr std::size_t integer_power_count = 20;
// 10^0 to 10^22: 10^k is 2^k times 5^k, exact as a double while 5^k fits the 53 bits of its
// mantissa, which 5^22 does and 5^23 does not.
inline constexpr std::size_t exact_double_power_count = 23;

inline constexpr std::array<std::uint64_t, integer_power_count> integer_powers_of_ten = [] {
    std::array<std::uint64_t, integer_power_count> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10;
    return powers;
}();

// Each made from the one before by a multiplication with an exact result, so each is the
// power itself.
inline constexpr std::array<double, exact_double_power_count> exact_powers_of_ten = [] {
    std::array<double, exact_double_power_count> powers{};
    powers[0] = 1.0;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10.0;
    return powers;
}();

static_assert(integer_powers_of_ten.back() == 10000000000000000000ULL);
static_assert(integer_powers_of_ten.back() > UINT64_MAX / 10, "10^20 does not fit");
static_assert(exact_powers_of_ten.back() == 1e22);

namespace powers_of_ten_checks {
constexpr std::uint64_t power_of_five(std::size_t k) { return k == 0 ? 1 : 5 * power_of_five(k - 1); }
constexpr std::uint64_t double_mantissa_bound = std::uint64_t{1} << 53;
static_assert(power_of_five(exact_double_power_count - 1) < double_mantissa_bound);
static_assert(power_of_five(exact_double_power_count) > double_mantissa_bound);
}  // namespace powers_of_ten_checks

}  // namespace stepavg
