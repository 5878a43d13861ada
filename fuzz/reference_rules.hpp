#pragma once

// A deliberately plain second implementation of the reading rules, for the fuzz targets to
// hold the program against: one character at a time, no shortcuts, no shared code with
// src/. Slow is fine; obviously right is the point.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace stepavg_fuzz {

inline bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct reference_number {
    bool stored = false;
    bool ended = false;  // the text ended before a number was stored
    double value = 0.0;
    std::size_t consumed = 0;  // white space included; a sign or point taken by a failed read too
};

struct reference_integer {
    bool stored = false;
    bool ended = false;
    std::int32_t value = 0;
    std::size_t consumed = 0;
};

// strtod in the "C" locale: the locale that every program starts in, and that no fuzz target
// leaves (a locale object of its own, strtod_l, is not on every system).
inline double c_locale_strtod(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// "%lf": [+|-] digits [. digits] [(e|E) [+|-] digits], at least one mantissa digit; the
// exponent letter only after a digit, and taken (with its sign) even when no digit follows.
inline reference_number reference_scan_number(std::string_view text) {
    reference_number result;
    std::size_t i = 0;
    while (i < text.size() && is_white(text[i])) ++i;
    if (i == text.size()) {
        result.ended = true;
        result.consumed = i;
        return result;
    }
    const std::size_t start = i;
    if (text[i] == '+' || text[i] == '-') ++i;
    bool digit_seen = false;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        digit_seen = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            digit_seen = true;
        }
    }
    std::size_t convertible_end = i;
    if (digit_seen && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponent_digits_start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i > exponent_digits_start) convertible_end = i;
    }
    result.consumed = i;
    if (!digit_seen) {
        result.ended = i == text.size();
        return result;
    }
    result.stored = true;
    result.value = c_locale_strtod(std::string(text.substr(start, convertible_end - start)));
    return result;
}

// "%d": [+|-] digits, saturated to the signed 32-bit range.
inline reference_integer reference_scan_integer(std::string_view text) {
    reference_integer result;
    std::size_t i = 0;
    while (i < text.size() && is_white(text[i])) ++i;
    if (i == text.size()) {
        result.ended = true;
        result.consumed = i;
        return result;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    bool digit_seen = false;
    std::int64_t magnitude = 0;
    while (i < text.size() && is_digit(text[i])) {
        digit_seen = true;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > (std::int64_t{1} << 40)) magnitude = std::int64_t{1} << 40;
        ++i;
    }
    result.consumed = i;
    if (!digit_seen) {
        result.ended = i == text.size();
        return result;
    }
    result.stored = true;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) result.value = INT32_MAX;
    else if (value < INT32_MIN) result.value = INT32_MIN;
    else result.value = static_cast<std::int32_t>(value);
    return result;
}

// The counts on the command line: the integer read, 0 without a digit.
inline std::int32_t reference_count_argument(std::string_view text) {
    const reference_integer read = reference_scan_integer(text);
    return read.stored ? read.value : 0;
}

// What a text-mode read sees of the file's bytes: everything before the first 0x1A, with
// each CR LF pair made one LF.
inline std::string text_mode_view(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1a') break;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    return text;
}

inline constexpr std::size_t line_read_limit = 1999;

// One line read from `position` of the text-mode view: up to and including the LF, at most
// 1999 characters. `met_end` tells whether the read ran into the end of the text.
struct reference_line {
    std::string text;
    bool delivered = false;
    bool met_end = false;
};

inline reference_line reference_read_line(const std::string& text, std::size_t& position) {
    reference_line line;
    while (line.text.size() < line_read_limit) {
        if (position == text.size()) {
            line.met_end = true;
            break;
        }
        const char c = text[position++];
        line.text.push_back(c);
        if (c == '\n') break;
    }
    line.delivered = !line.text.empty();
    return line;
}

// Every line read that the text-mode view gives, in order.
inline std::vector<std::string> line_pieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t position = 0;
    for (;;) {
        reference_line line = reference_read_line(text, position);
        if (!line.delivered) break;
        pieces.push_back(std::move(line.text));
    }
    return pieces;
}

}  // namespace stepavg_fuzz
