#pragma once

#include <cstdint>

namespace stepavg {

// The white space that a number read skips: blank, tab, line feed, vertical tab, form feed
// and carriage return, so that a read passes over any number of line ends.
constexpr bool is_white_space(char c) {
    constexpr std::uint64_t white_space_mask = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') |
                                               (std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\v') |
                                               (std::uint64_t{1} << '\f') | (std::uint64_t{1} << '\r');
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && ((white_space_mask >> byte) & 1u) != 0;
}

constexpr bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_sign(char c) { return c == '+' || c == '-'; }

// Only blank and tab separate the fields of a row when its columns are counted:
// a line end stays part of the row's last field.
constexpr bool is_field_separator(char c) { return c == ' ' || c == '\t'; }

}  // namespace stepavg
