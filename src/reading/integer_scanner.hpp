#pragma once

#include <cstdint>
#include <limits>

#include "reading/character_classes.hpp"

namespace stepavg {

// The grammar of an integer read, consumed a piece at a time like decimal_scanner:
// an optional sign and the longest run of decimal digits; a leading 0 is an ordinary digit
// and there is no base prefix. A value beyond the signed 32-bit range saturates to its
// bound, whatever the number of digits. White space before it is the caller's to skip.
class integer_scanner {
public:
    const char* feed(const char* p, const char* end) {
        if (stage_ == stage::sign) {
            if (p == end) return p;
            if (is_sign(*p)) {
                negative_ = *p == '-';
                ++p;
            }
            stage_ = stage::digits;
        }
        if (stage_ == stage::digits) {
            while (p != end && is_decimal_digit(*p)) {
                digit_seen_ = true;
                if (magnitude_ <= saturation_limit) magnitude_ = magnitude_ * 10 + (*p - '0');
                ++p;
            }
            if (p != end) stage_ = stage::finished;
        }
        return p;
    }
    void input_ended() { stage_ = stage::finished; }

    // False when no digit was taken: the read fails, and a sign it took is lost.
    bool has_digits() const { return digit_seen_; }

    std::int32_t value() const {
        const std::int64_t signed_value = negative_ ? -magnitude_ : magnitude_;
        if (signed_value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
        if (signed_value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(signed_value);
    }

private:
    enum class stage : std::uint8_t { sign, digits, finished };
    // Past this the value is out of range whatever follows; growing no further keeps it in 64 bits.
    static constexpr std::int64_t saturation_limit = std::int64_t{1} << 32;

    stage stage_ = stage::sign;
    bool negative_ = false;
    bool digit_seen_ = false;
    std::int64_t magnitude_ = 0;
};

}  // namespace stepavg
