#include "writing/lg_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/powers_of_ten.hpp"

namespace stepavg {

namespace {

constexpr int significant_digits = 6;
constexpr int expansion_digits = 17;

// The value's expansion to 17 significant digits, as a 17-digit integer and the power of ten of
// its first digit. For the values that means usually have, from 1e-5 to below 1e15, exact
// integer arithmetic gives it: the value is m * 2^e with e < 0, so m * 10^k shifted right by -e
// bits, rounded to nearest with ties to even, is the correctly rounded expansion. Other values
// take the general conversion.
struct seventeen_digits {
    std::uint64_t digits;
    int exponent;
};

constexpr std::uint64_t smallest_seventeen_digits = integer_powers_of_ten[16];
constexpr std::uint64_t beyond_seventeen_digits = integer_powers_of_ten[17];

__extension__ using uint128 = unsigned __int128;

uint128 times_power_of_ten(std::uint64_t mantissa, int power) {
    constexpr auto largest_table_power = static_cast<int>(integer_powers_of_ten.size() - 1);
    uint128 product = static_cast<uint128>(mantissa) *
                      integer_powers_of_ten[static_cast<std::size_t>(std::min(power, largest_table_power))];
    if (power > largest_table_power)
        product *= integer_powers_of_ten[static_cast<std::size_t>(power - largest_table_power)];
    return product;
}

bool exact_seventeen_digits(double magnitude, seventeen_digits& expansion) {
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) return false;
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased_exponent = static_cast<int>(bits >> 52);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased_exponent;  // the value is mantissa / 2^shift, shift from 3 to 70
    const int binary_exponent = biased_exponent - 1023;
    // floor(binary_exponent * log10(2)): the decimal exponent is this or one more.
    const int estimate = (binary_exponent * 78913) >> 18;
    for (int exponent = estimate; exponent <= estimate + 1; ++exponent) {
        const uint128 scaled = times_power_of_ten(mantissa, 16 - exponent);
        uint128 quotient = scaled >> shift;
        const uint128 remainder = scaled - (quotient << shift);
        const uint128 half = static_cast<uint128>(1) << (shift - 1);
        if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
        if (quotient < beyond_seventeen_digits || exponent == estimate + 1) {
            expansion.digits = static_cast<std::uint64_t>(quotient);
            expansion.exponent = exponent;
            if (expansion.digits >= beyond_seventeen_digits) {  // 99999999999999999.5 rounded up
                expansion.digits = smallest_seventeen_digits;
                ++expansion.exponent;
            }
            return true;
        }
    }
    return false;
}

seventeen_digits general_seventeen_digits(double magnitude) {
    std::array<char, 40> expansion{};
    const auto written = std::to_chars(expansion.data(), expansion.data() + expansion.size(), magnitude,
                                       std::chars_format::scientific, expansion_digits - 1);
    // "d.dddddddddddddddde+XX"
    seventeen_digits result{};
    result.digits = static_cast<std::uint64_t>(expansion[0] - '0');
    for (int i = 0; i < expansion_digits - 1; ++i)
        result.digits =
            result.digits * 10 + static_cast<std::uint64_t>(expansion[static_cast<std::size_t>(2 + i)] - '0');
    const char* exponent_text = expansion.data() + 2 + (expansion_digits - 1) + 1;
    if (*exponent_text == '+') ++exponent_text;
    std::from_chars(exponent_text, written.ptr, result.exponent);
    return result;
}

// The 6-digit figure as an integer, and the power of ten of its first digit.
struct rounded_figure {
    std::uint64_t digits;
    int exponent;
};

// 10^-5 to 10^15 as doubles. Those below 1 are the nearest doubles to their true values, as
// one correctly rounded division of exact powers makes them, and all slightly above them, so
// that a double is at least 10^k exactly when it is at least the entry for k.
constexpr int smallest_table_exponent = -5;
constexpr int largest_table_exponent = 15;
constexpr auto double_power_count = static_cast<std::size_t>(largest_table_exponent - smallest_table_exponent + 1);
constexpr std::array<double, double_power_count> double_powers_of_ten = [] {
    std::array<double, double_power_count> powers{};
    for (int exponent = smallest_table_exponent; exponent <= largest_table_exponent; ++exponent)
        powers[static_cast<std::size_t>(exponent - smallest_table_exponent)] =
            exponent >= 0 ? exact_powers_of_ten[static_cast<std::size_t>(exponent)]
                          : 1.0 / exact_powers_of_ten[static_cast<std::size_t>(-exponent)];
    return powers;
}();
static_assert(double_powers_of_ten.front() == 1e-5 && double_powers_of_ten.back() == 1e15);
double double_power_of_ten(int exponent) {
    return double_powers_of_ten[static_cast<std::size_t>(exponent - smallest_table_exponent)];
}

// The shortcut for the usual means, from 1e-5 to below 1e15: the magnitude times 10^(5 - e),
// with e the power of ten of its first digit, is made by one multiplication or division by an
// exact power of ten, so it is off by at most 2e-10 from its true value. The 17-digit expansion
// moves that true value by at most 5e-12. So unless it lies within 1e-9 of a half, rounding it
// to an integer gives the figure of the two-step rounding; near a half, false.
bool nearby_figure(double magnitude, rounded_figure& figure) {
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) return false;
    const int binary_exponent = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
    // floor(binary_exponent * log10(2)): the decimal exponent is this or one more.
    int exponent = (binary_exponent * 78913) >> 18;
    if (magnitude >= double_power_of_ten(exponent + 1)) ++exponent;
    const int scale = significant_digits - 1 - exponent;
    const double scaled = scale >= 0 ? magnitude * double_power_of_ten(scale) : magnitude / double_power_of_ten(-scale);
    // Below 10^6 and positive: added to 2^52, it is rounded to the nearest integer, which then
    // stands in the low bits, and taking 2^52 off again leaves that integer exactly. Away from a
    // half, the nearest integer is the figure.
    constexpr double two_to_52 = 0x1p52;
    const double shifted = scaled + two_to_52;
    const double off_nearest = scaled - (shifted - two_to_52);
    if (std::fabs(std::fabs(off_nearest) - 0.5) < 1e-9) return false;
    figure = {std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(two_to_52), exponent};
    return true;
}

// The 17-digit expansion rounded to 6 digits with halves going up, away from zero.
rounded_figure rounded_expansion(double magnitude) {
    seventeen_digits expansion{};
    if (!exact_seventeen_digits(magnitude, expansion)) expansion = general_seventeen_digits(magnitude);
    constexpr std::uint64_t dropped_unit = integer_powers_of_ten[expansion_digits - significant_digits];
    rounded_figure figure{expansion.digits / dropped_unit, expansion.exponent};
    if (expansion.digits % dropped_unit >= dropped_unit / 2) ++figure.digits;
    return figure;
}

// Up to eight characters held in a register, the first in the lowest byte. The text is made
// and cut there rather than in memory: bytes stored one pair at a time and loaded again as
// one word wait many cycles for the stores on common processors.
using character_word = std::uint64_t;

// "00" to "99", each pair as a character word.
constexpr std::array<std::uint16_t, 100> make_digit_pairs() {
    std::array<std::uint16_t, 100> pairs{};
    for (std::size_t i = 0; i < 100; ++i) pairs[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    return pairs;
}
constexpr std::array<std::uint16_t, 100> digit_pairs = make_digit_pairs();

// The six digits of a figure from 100000 to 999999 as characters. Its value times
// ceil(2^32 / 10^4) holds the first pair in the bits above 32 and what follows as a fraction of
// 2^32 below them, close enough to give two more exact pairs by multiplications by 100 (every
// figure to 10^6 checked): three short multiplications instead of divisions by constants.
character_word six_digit_characters(std::uint64_t figure) {
    constexpr std::uint64_t low_bits = 0xFFFFFFFF;
    std::uint64_t scaled = figure * 429497;
    character_word characters = digit_pairs[scaled >> 32];
    scaled = (scaled & low_bits) * 100;
    characters |= static_cast<character_word>(digit_pairs[scaled >> 32]) << 16;
    scaled = (scaled & low_bits) * 100;
    return characters | static_cast<character_word>(digit_pairs[scaled >> 32]) << 32;
}

// Writes all eight characters: more than the text needs as a rule, which the room of
// lg_text_capacity allows.
void store_eight(char* out, character_word characters) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &characters, sizeof characters);
    } else {
        for (std::size_t i = 0; i < sizeof characters; ++i) out[i] = static_cast<char>(characters >> (8 * i));
    }
}

// The characters from the `skipped`-th on (skipped 0 to 7), zero bytes behind them.
character_word characters_from(character_word characters, std::size_t skipped) { return characters >> (8 * skipped); }

// The figure's digits with its trailing zeros dropped: the first `count` (1 to 6) characters of
// `characters`, the dropped zeros behind them, then zero bytes.
struct figure_text {
    character_word characters;
    std::size_t count;
    int exponent;  // the power of ten of the first digit
};

// How many of the six digits are left when the trailing zeros go; the first digit is never 0.
std::size_t digits_before_trailing_zeros(character_word six_digits) {
    constexpr character_word six_zeros = 0x303030303030;
    const character_word differences = (six_digits ^ six_zeros) << 16;  // the sixth digit in the top byte
    return static_cast<std::size_t>(significant_digits) - static_cast<std::size_t>(std::countl_zero(differences)) / 8;
}

// The figure's characters; a figure rounded up to 10^6 is 10^5 of the next power of ten.
figure_text text_of(rounded_figure rounded) {
    if (rounded.digits == integer_powers_of_ten[significant_digits]) {
        rounded.digits = integer_powers_of_ten[significant_digits - 1];
        ++rounded.exponent;
    }
    figure_text figure{};
    figure.characters = six_digit_characters(rounded.digits);
    figure.count = digits_before_trailing_zeros(figure.characters);
    figure.exponent = rounded.exponent;
    return figure;
}

char* write_exponent_notation(const figure_text& figure, char* out) {
    store_eight(out, figure.characters);
    ++out;
    if (figure.count > 1) {
        *out = '.';
        store_eight(out + 1, characters_from(figure.characters, 1));
        out += figure.count;
    }
    *out++ = 'e';
    *out++ = figure.exponent < 0 ? '-' : '+';
    const int exponent = std::abs(figure.exponent);
    *out++ = static_cast<char>('0' + exponent / 100);
    *out++ = static_cast<char>('0' + exponent / 10 % 10);
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}

// Decimal exponents from -4 to 5: the digits with the point among them, or "0." and zeros
// before them; no point when no digit follows it.
char* write_plain_notation(const figure_text& figure, char* out) {
    if (figure.exponent < 0) {
        const auto zeros = static_cast<std::size_t>(-figure.exponent - 1);
        constexpr character_word point_and_zeros = 0x303030303030'2e30;  // "0.000000"
        store_eight(out, point_and_zeros);
        store_eight(out + 2 + zeros, figure.characters);
        return out + 2 + zeros + figure.count;
    }
    const auto integer_digits = static_cast<std::size_t>(figure.exponent) + 1;
    store_eight(out, figure.characters);
    if (figure.count <= integer_digits) return out + integer_digits;
    out[integer_digits] = '.';
    store_eight(out + integer_digits + 1, characters_from(figure.characters, integer_digits));
    return out + figure.count + 1;
}

char* write_figure(const figure_text& figure, char* out) {
    const bool exponent_notation = figure.exponent < -4 || figure.exponent >= significant_digits;
    return exponent_notation ? write_exponent_notation(figure, out) : write_plain_notation(figure, out);
}

// Magnitudes that the shortcut leaves: infinity, NaN, those outside 1e-5 to 1e15 and those near
// a half at the sixth digit. Kept out of line so that the usual path saves fewer registers.
[[gnu::noinline]] std::size_t write_rare_magnitude(double magnitude, char* out) {
    if (std::isnan(magnitude)) {
        std::memcpy(out, "1.#QNAN", 7);
        return 7;
    }
    if (std::isinf(magnitude)) {
        std::memcpy(out, "1.#INF", 6);
        return 6;
    }
    return static_cast<std::size_t>(write_figure(text_of(rounded_expansion(magnitude)), out) - out);
}

}  // namespace

std::size_t format_lg(double value, char* out) {
    char* const start = out;
    // Written always, kept only for negative values: the sign of means is no pattern to foresee.
    *out = '-';
    out += std::signbit(value) ? 1 : 0;
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        *out++ = '0';
        return static_cast<std::size_t>(out - start);
    }
    rounded_figure rounded{};
    if (!nearby_figure(magnitude, rounded)) [[unlikely]]
        return static_cast<std::size_t>(out - start) + write_rare_magnitude(magnitude, out);
    out = write_figure(text_of(rounded), out);
    return static_cast<std::size_t>(out - start);
}

}  // namespace stepavg
