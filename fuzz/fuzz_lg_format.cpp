// The "%lg" writer against a slow formula of its own: the 17 significant digits that printf
// gives (correctly rounded in this C library), rounded by hand to 6 digits with halves away
// from zero, then the choice of notation, the trimming and the three-digit exponent.
// Input: 8-byte chunks, each taken as the bits of a double and as the seed of a short
// decimal figure (such as 100000.5 or 1234565) whose halfway cases bit patterns seldom hit.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "writing/lg_format.hpp"

namespace {

std::string reference_lg(double value) {
    if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
    if (value == 0) return "0";
    char expansion[64];
    std::snprintf(expansion, sizeof expansion, "%.16e", std::fabs(value));
    // "d.dddddddddddddddde[+-]x...": 17 digits, then the exponent.
    std::string digits;
    digits.push_back(expansion[0]);
    digits.append(expansion + 2, 16);
    int exponent = std::atoi(expansion + 19);

    std::string figure = digits.substr(0, 6);
    if (digits[6] >= '5') {
        int i = 5;
        while (i >= 0 && figure[static_cast<std::size_t>(i)] == '9') figure[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            figure = "100000";
            ++exponent;
        } else {
            ++figure[static_cast<std::size_t>(i)];
        }
    }

    std::string text = value < 0 ? "-" : "";
    const auto trimmed = [](std::string whole, std::string fraction) {
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        return fraction.empty() ? whole : whole + "." + fraction;
    };
    if (exponent < -4 || exponent >= 6) {
        char exponent_text[16];  // room for any int, as GCC checks
        std::snprintf(exponent_text, sizeof exponent_text, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += trimmed(figure.substr(0, 1), figure.substr(1)) + exponent_text;
    } else if (exponent >= 0) {
        const auto whole_digits = static_cast<std::size_t>(exponent) + 1;
        text += trimmed(figure.substr(0, whole_digits), figure.substr(whole_digits));
    } else {
        text += trimmed("0", std::string(static_cast<std::size_t>(-exponent - 1), '0') + figure);
    }
    return text;
}

void check(double value) {
    if (std::isnan(value)) return;
    // Exactly the promised room on the heap, so that a byte written beyond it is caught.
    const auto out = std::make_unique<char[]>(stepavg::lg_text_capacity);
    const std::size_t length = stepavg::format_lg(value, out.get());
    if (length >= stepavg::lg_text_capacity) std::abort();
    const std::string got(out.get(), length);
    if (value == 0 && std::signbit(value)) {
        // A mean is never -0; either spelling is acceptable here.
        if (got != "0" && got != "-0") std::abort();
        return;
    }
    const std::string want = reference_lg(value);
    if (got != want) {
        std::fprintf(stderr, "format_lg(%.17g) gave \"%s\", expected \"%s\"\n", value, got.c_str(), want.c_str());
        std::abort();
    }
}

// A figure of up to 9 decimal digits times a power of ten from 10^-12 to 10^12.
double short_decimal(std::uint64_t seed) {
    const auto mantissa = static_cast<double>(seed % 1000000000u);
    const int power = static_cast<int>((seed >> 32) % 25) - 12;
    const double scaled = power < 0 ? mantissa / std::pow(10.0, -power) : mantissa * std::pow(10.0, power);
    return (seed >> 63) != 0 ? -scaled : scaled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, data + offset, sizeof bits);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        check(value);
        const double decimal = short_decimal(bits);
        check(decimal);
        check(std::nextafter(decimal, HUGE_VAL));
        check(std::nextafter(decimal, -HUGE_VAL));
    }
    return 0;
}
