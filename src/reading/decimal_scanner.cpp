#include "reading/decimal_scanner.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "common/powers_of_ten.hpp"
#include "reading/character_classes.hpp"

namespace stepavg {

namespace {

// The mantissa is scaled by one correctly rounded multiplication or division by an exact power.
constexpr auto largest_exact_power = static_cast<std::int64_t>(exact_powers_of_ten.size() - 1);
constexpr std::uint64_t largest_exact_mantissa = std::uint64_t{1} << 53;
// Far beyond any exponent that a double of at most 801 digits can need; larger ones are cut
// here so that the text handed to the conversion stays short.
constexpr std::int64_t exponent_bound = 100000;

}  // namespace

const char* decimal_scanner::feed(const char* p, const char* end) {
    switch (stage_) {
    case stage::sign:
        if (p == end) return p;
        if (is_sign(*p)) {
            negative_ = *p == '-';
            ++p;
        }
        stage_ = stage::integer_digits;
        [[fallthrough]];
    case stage::integer_digits:
        while (p != end && is_decimal_digit(*p)) add_digit(*p++, false);
        if (p == end) return p;
        if (*p == '.') {
            ++p;
            stage_ = stage::fraction_digits;
        } else {
            stage_ = stage::exponent_letter;
        }
        [[fallthrough]];
    case stage::fraction_digits:
        if (stage_ == stage::fraction_digits) {
            while (p != end && is_decimal_digit(*p)) add_digit(*p++, true);
            if (p == end) return p;
            stage_ = stage::exponent_letter;
        }
        [[fallthrough]];
    case stage::exponent_letter:
        if (p == end) return p;
        if (!digit_seen_ || !is_exponent_letter(*p)) {
            stage_ = stage::finished;
            return p;
        }
        ++p;
        stage_ = stage::exponent_sign;
        [[fallthrough]];
    case stage::exponent_sign:
        if (p == end) return p;
        if (is_sign(*p)) {
            exponent_negative_ = *p == '-';
            ++p;
        }
        stage_ = stage::exponent_digits;
        [[fallthrough]];
    case stage::exponent_digits:
        while (p != end && is_decimal_digit(*p)) add_exponent_digit(*p++);
        if (p == end) return p;
        stage_ = stage::finished;
        [[fallthrough]];
    case stage::finished: break;
    }
    return p;
}

void decimal_scanner::add_long_digit(char c, bool in_fraction) {
    if (kept_digits_ < kept_digit_limit) {
        long_digits_[kept_digits_ - mantissa_digit_limit] = c;
        ++kept_digits_;
        scale_ -= in_fraction ? 1 : 0;
        return;
    }
    nonzero_digit_dropped_ = nonzero_digit_dropped_ || c != '0';
    scale_ += in_fraction ? 0 : 1;
}

void decimal_scanner::add_exponent_digit(char c) {
    // Saturates long before the 64-bit range; any exponent this large overflows or underflows.
    if (written_exponent_ < std::numeric_limits<std::int32_t>::max())
        written_exponent_ = written_exponent_ * 10 + (c - '0');
}

double decimal_scanner::value() const {
    if (kept_digits_ == 0) return negative_ ? -0.0 : 0.0;
    const std::int64_t exponent = scale_ + (exponent_negative_ ? -written_exponent_ : written_exponent_);
    if (kept_digits_ <= mantissa_digit_limit && mantissa_ <= largest_exact_mantissa &&
        exponent >= -largest_exact_power && exponent <= largest_exact_power) {
        const auto mantissa = static_cast<double>(mantissa_);
        const double magnitude = exponent >= 0 ? mantissa * exact_powers_of_ten[static_cast<std::size_t>(exponent)]
                                               : mantissa / exact_powers_of_ten[static_cast<std::size_t>(-exponent)];
        return negative_ ? -magnitude : magnitude;
    }
    return long_value(exponent);
}

// Writes the kept digits (and a sticky 1 for dropped nonzero ones) with their exponent as a
// short text and lets the correctly rounded standard conversion do the rest.
double decimal_scanner::long_value(std::int64_t exponent) const {
    std::array<char, kept_digit_limit + 32> text{};
    char* out = std::to_chars(text.data(), text.data() + text.size(), mantissa_).ptr;
    const int long_count = std::max(kept_digits_ - mantissa_digit_limit, 0);
    out = std::copy_n(long_digits_, long_count, out);
    std::int64_t digit_count = std::min(kept_digits_, kept_digit_limit);
    if (nonzero_digit_dropped_) {
        *out++ = '1';
        --exponent;
        ++digit_count;
    }
    *out++ = 'e';
    out = std::to_chars(out, text.data() + text.size(), std::clamp(exponent, -exponent_bound, exponent_bound)).ptr;

    double magnitude = 0.0;
    const auto result = std::from_chars(text.data(), out, magnitude);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = exponent + digit_count > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative_ ? -magnitude : magnitude;
}

}  // namespace stepavg
