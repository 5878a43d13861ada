#pragma once

#include <cstdint>

namespace stepavg {

// The grammar of a floating-point number read, consumed a piece at a time so that a number
// may straddle the blocks of a stream and be of any length in bounded memory:
//   [+|-] digits [. digits] [(e|E) [+|-] digits]
// with at least one digit in the mantissa. The exponent letter is taken only after a digit,
// and is consumed even when no digit follows it ("1e" reads 1). No words for infinity or
// not-a-number and no hexadecimal forms: "0x1A" reads 0 and stops at the 'x'.
// White space before the number is the caller's to skip.
class decimal_scanner {
public:
    // The command line's number rule also takes 'd' and 'D' as exponent letters ("2d1" is 20).
    explicit decimal_scanner(bool accept_d_exponent = false) : accept_d_exponent_(accept_d_exponent) {}

    // Takes the characters of [p, end) that continue the number and returns where it stopped.
    // A return of end means that more input may continue the number: feed it, or call
    // input_ended() when there is none.
    const char* feed(const char* p, const char* end);
    void input_ended() { stage_ = stage::finished; }

    // False when no digit was taken: the read fails, and the sign or point it took is lost.
    bool has_digits() const { return digit_seen_; }

    // The nearest double to the text taken; beyond the double range an infinity of the
    // number's sign, below it a zero.
    double value() const;

private:
    enum class stage : std::uint8_t {
        sign,
        integer_digits,
        fraction_digits,
        exponent_letter,
        exponent_sign,
        exponent_digits,
        finished
    };

    // Digits that fit a 64-bit mantissa exactly; the common short decimals convert from it
    // by one correctly rounded multiplication or division.
    static constexpr int mantissa_digit_limit = 19;
    // Significant digits beyond this cannot change the rounding of a double, save for being
    // nonzero; they are folded into one sticky digit.
    static constexpr int kept_digit_limit = 800;

    bool is_exponent_letter(char c) const {
        return c == 'e' || c == 'E' || (accept_d_exponent_ && (c == 'd' || c == 'D'));
    }
    void add_digit(char c, bool in_fraction) {
        digit_seen_ = true;
        if (kept_digits_ == 0 && c == '0') {
            scale_ -= in_fraction ? 1 : 0;
            return;
        }
        if (kept_digits_ < mantissa_digit_limit) {
            mantissa_ = mantissa_ * 10 + static_cast<std::uint64_t>(c - '0');
            ++kept_digits_;
            scale_ -= in_fraction ? 1 : 0;
            return;
        }
        add_long_digit(c, in_fraction);
    }
    void add_long_digit(char c, bool in_fraction);
    void add_exponent_digit(char c);
    double long_value(std::int64_t exponent) const;

    bool accept_d_exponent_;
    stage stage_ = stage::sign;
    bool negative_ = false;
    bool digit_seen_ = false;
    bool exponent_negative_ = false;
    bool nonzero_digit_dropped_ = false;
    int kept_digits_ = 0;
    std::uint64_t mantissa_ = 0;
    // The value is the kept digits times ten to the power of scale_ plus the written exponent.
    std::int64_t scale_ = 0;
    std::int64_t written_exponent_ = 0;
    // Kept digits after the first mantissa_digit_limit ones; only long numbers fill it.
    char long_digits_[kept_digit_limit - mantissa_digit_limit];
};

}  // namespace stepavg
