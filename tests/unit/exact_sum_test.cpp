#include "averaging/exact_sum.hpp"
#include "averaging/exact_moments.hpp"
#include "averaging/exact_rounding.hpp"
#include "common/exact_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace {

__extension__ using uint128 = unsigned __int128;

// The reference: plain signed integers of 32-bit words, in which every double is an exact
// multiple of a small power of two. It shares nothing with the accumulators under test: the
// results are checked by where the exact number lies between the neighbours of the double.
struct big_integer {
    bool negative = false;
    std::vector<std::uint32_t> words;  // little-endian magnitude

    void trim() {
        while (!words.empty() && words.back() == 0) words.pop_back();
        if (words.empty()) negative = false;
    }
};

int compare_magnitudes(const big_integer& left, const big_integer& right) {
    if (left.words.size() != right.words.size()) return left.words.size() < right.words.size() ? -1 : 1;
    for (std::size_t index = left.words.size(); index > 0; --index)
        if (left.words[index - 1] != right.words[index - 1])
            return left.words[index - 1] < right.words[index - 1] ? -1 : 1;
    return 0;
}

int compare(const big_integer& left, const big_integer& right) {
    if (left.negative != right.negative) return left.negative ? -1 : 1;
    const int magnitudes = compare_magnitudes(left, right);
    return left.negative ? -magnitudes : magnitudes;
}

big_integer add(const big_integer& left, const big_integer& right) {
    big_integer result;
    if (left.negative == right.negative) {
        result.negative = left.negative;
        std::uint64_t carry = 0;
        for (std::size_t index = 0; index < std::max(left.words.size(), right.words.size()) || carry != 0; ++index) {
            const std::uint64_t sum = carry + (index < left.words.size() ? left.words[index] : 0) +
                                      (index < right.words.size() ? right.words[index] : 0);
            result.words.push_back(static_cast<std::uint32_t>(sum));
            carry = sum >> 32;
        }
    } else {
        const bool left_larger = compare_magnitudes(left, right) >= 0;
        const big_integer& larger = left_larger ? left : right;
        const big_integer& smaller = left_larger ? right : left;
        result.negative = larger.negative;
        std::int64_t borrow = 0;
        for (std::size_t index = 0; index < larger.words.size(); ++index) {
            std::int64_t word = std::int64_t{larger.words[index]} - borrow -
                                (index < smaller.words.size() ? std::int64_t{smaller.words[index]} : 0);
            borrow = word < 0 ? 1 : 0;
            result.words.push_back(static_cast<std::uint32_t>(word + borrow * (std::int64_t{1} << 32)));
        }
    }
    result.trim();
    return result;
}

big_integer multiply(const big_integer& left, const big_integer& right) {
    big_integer result{.negative = left.negative != right.negative,
                       .words = std::vector<std::uint32_t>(left.words.size() + right.words.size() + 1, 0)};
    for (std::size_t i = 0; i < left.words.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < right.words.size() || carry != 0; ++j) {
            const std::uint64_t product = (j < right.words.size() ? std::uint64_t{left.words[i]} * right.words[j] : 0) +
                                          result.words[i + j] + carry;
            result.words[i + j] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }
    result.trim();
    return result;
}

big_integer from_unsigned(std::uint64_t value) {
    big_integer result{.negative = false,
                       .words = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)}};
    result.trim();
    return result;
}

// A finite double as an integer count of 2^unit_exponent, unit_exponent <= -1074.
big_integer from_double(double value, int unit_exponent) {
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53 - unit_exponent;
    if (shift < 0) {  // a subnormal: its mantissa has as many trailing zeros
        mantissa >>= -shift;
        shift = 0;
    }
    big_integer result{.negative = std::signbit(value),
                       .words = std::vector<std::uint32_t>(static_cast<std::size_t>(shift / 32), 0)};
    const auto placed = static_cast<uint128>(mantissa) << (shift % 32);
    for (int word = 0; word < 3; ++word) result.words.push_back(static_cast<std::uint32_t>(placed >> (32 * word)));
    result.trim();
    return result;
}

// The neighbour of `value` towards `direction` as an exact integer, 2^1024 past the largest.
big_integer neighbour(double value, double direction, int unit_exponent) {
    const double next = std::nextafter(value, direction);
    if (!std::isinf(next)) return from_double(next, unit_exponent);
    const big_integer half = from_double(std::copysign(0x1p1023, direction), unit_exponent);
    return add(half, half);
}

// Whether `rounded` is the double nearest to exact * 2^unit_exponent / divisor, ties to even: the
// exact number lies between the midpoints to its neighbours, on the even side at a tie. An
// infinity is right from the midpoint past the largest double on.
void expect_nearest(double rounded, const big_integer& exact, int unit_exponent, std::uint64_t divisor) {
    ASSERT_FALSE(std::isnan(rounded));
    const double largest = std::numeric_limits<double>::max();
    const big_integer twice_exact = add(exact, exact);
    const big_integer factor = from_unsigned(divisor);
    const bool even = (std::bit_cast<std::uint64_t>(rounded) & 1) == 0;
    const auto midpoint_times_two = [&](double value, double direction) {
        return multiply(add(from_double(value, unit_exponent), neighbour(value, direction, unit_exponent)), factor);
    };
    if (std::isinf(rounded)) {
        const double side = std::copysign(largest, rounded);
        const int beyond = compare(twice_exact, midpoint_times_two(side, rounded));
        EXPECT_TRUE(rounded > 0 ? beyond >= 0 : beyond <= 0) << rounded;
        return;
    }
    const int low = compare(twice_exact, midpoint_times_two(rounded, -INFINITY));
    const int high = compare(twice_exact, midpoint_times_two(rounded, INFINITY));
    EXPECT_TRUE(low > 0 || (low == 0 && even)) << rounded;
    EXPECT_TRUE(high < 0 || (high == 0 && even)) << rounded;
}

big_integer exact_total(std::span<const double> values, int unit_exponent) {
    big_integer total;
    for (const double value : values) total = add(total, from_double(value, unit_exponent));
    return total;
}

stepavg::exact_sum sum_of(std::span<const double> values) {
    stepavg::exact_sum sum;
    for (const double value : values) sum.add(value);
    return sum;
}

// Tables as hydrologists keep them, and the values that break plain sums: cancelling giants,
// the last bits of a decimal, subnormals, values beyond the fast window and near the largest.
std::vector<double> random_table(std::mt19937_64& random, std::size_t size, int kind) {
    std::vector<double> values;
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> decimal(-999999, 999999);
    for (std::size_t index = 0; index < size; ++index) {
        const int choice = pick(random);
        double value = decimal(random) / 1000.0;
        if (kind >= 1 && choice == 0) value = (random() % 2 == 0 ? 1e16 : -1e16);
        if (kind >= 1 && choice == 1) value = 1.0;
        if (kind >= 2 && choice == 2)
            value = std::ldexp(static_cast<double>(decimal(random)), -1074 + static_cast<int>(random() % 60));
        if (kind >= 2 && choice == 3) value = decimal(random) * 1e-9;
        if (kind >= 3 && choice == 4)
            value = std::ldexp(static_cast<double>(decimal(random)) + 0.5, 1000 + static_cast<int>(random() % 4));
        if (kind >= 3 && choice == 5) value = decimal(random) * 1e250;
        values.push_back(value);
    }
    return values;
}

TEST(ExactSum, RoundsTheExactSumOfRandomTablesOnceAndDividesItOnce) {
    std::mt19937_64 random(20270104);
    for (int kind = 0; kind <= 3; ++kind) {
        for (const std::size_t size : {1U, 2U, 3U, 7U, 24U, 100U, 1500U}) {
            const std::vector<double> values = random_table(random, size, kind);
            const stepavg::exact_sum sum = sum_of(values);
            const big_integer exact = exact_total(values, -1075);
            SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size);
            expect_nearest(sum.rounded(), exact, -1075, 1);
            for (const std::uint64_t count :
                 {std::uint64_t{1}, std::uint64_t{size}, std::uint64_t{3}, std::uint64_t{1} << 40})
                expect_nearest(sum.mean(count), exact, -1075, count);
        }
    }
}

// The means of the sums that a block of hydrological values makes, over every count a block
// has, and means that fall on a tie between two doubles, which go to the even one.
TEST(ExactSum, DividesSumsOfTheFastWindowOnceForEveryCount) {
    std::mt19937_64 random(4102444800);
    for (int table = 0; table < 300; ++table) {
        const std::vector<double> values = random_table(random, 1 + random() % 40, 0);
        const stepavg::exact_sum sum = sum_of(values);
        const big_integer exact = exact_total(values, -1075);
        for (std::uint64_t count = 1; count <= 50; ++count) {
            SCOPED_TRACE(testing::Message() << "table " << table << " count " << count);
            expect_nearest(sum.mean(count), exact, -1075, count);
        }
    }
    // 1 + k * 2^-53 over 2: 0.5 + k * 2^-54, halfway between two doubles for an odd k.
    for (const double k : {1.0, 3.0, 5.0, 7.0, 1001.0}) {
        stepavg::exact_sum sum;
        sum.add(1.0);
        sum.add(k * 0x1p-53);
        const double below = 0.5 + (k - 1) * 0x1p-54;
        const double above = 0.5 + (k + 1) * 0x1p-54;
        const bool below_is_even = (std::bit_cast<std::uint64_t>(below) & 1) == 0;
        EXPECT_EQ(sum.mean(2), below_is_even ? below : above) << k;
    }
}

// Sums of the fast window whose means test the rounding of their quotient: at a power of two,
// below which the doubles lie twice as close; on a tie (1 + k * 2^-53 times a power of two, k
// odd) or a few of the sum's units beside one, where only the bits below the quotient decide;
// far below 1; over counts up to the largest, which no double holds exactly; and of either sign.
TEST(ExactSum, MeansOfTheFastWindowAreNearestAtBinadesTiesAndHugeCounts) {
    const std::uint64_t counts[] = {
        1, 2, 3, 7, 24, 31, 744, 8784, (std::uint64_t{1} << 53) + 1, std::uint64_t{1} << 63, ~std::uint64_t{0}};
    const double powers[] = {0x1p-40, 0x1p-9, 0.5, 1.0, 0x1p20};
    const double steps[] = {0.0, 1.0, -1.0, 3.0, -3.0, 4.0};
    const double nudges[] = {0.0, 0x1p-62, -0x1p-62, 3 * 0x1p-62, -0x1p-40, 0x1p-20};
    int means = 0;
    for (const std::uint64_t count : counts) {
        for (const double power : powers) {
            for (const double step : steps) {
                for (const double nudge : nudges) {
                    for (const double sign : {1.0, -1.0}) {
                        const double count_value = static_cast<double>(count);
                        std::vector<double> values{sign * count_value * power,
                                                   sign * count_value * power * step * 0x1p-53, nudge};
                        if (!std::ranges::all_of(
                                values, [](double value) { return stepavg::exact_window::split(value).inside; }))
                            continue;
                        SCOPED_TRACE(testing::Message() << "count " << count << " power " << power << " step " << step
                                                        << " nudge " << nudge << " sign " << sign);
                        expect_nearest(sum_of(values).mean(count), exact_total(values, -1075), -1075, count);
                        ++means;
                    }
                }
            }
        }
    }
    EXPECT_GT(means, 1000);  // most cases lie in the window
}

// Sums of the fast window whose parts are added as two doubles while their counts fit 53 bits,
// and as one wide integer past that: each rounded once, on ties of the last bit and where the
// parts cancel.
TEST(ExactSum, RoundsSumsOfTheFastWindowOnceOnEitherSideOfTheWidthOfADouble) {
    std::vector<std::vector<double>> tables = {
        {0x1p38, 0x1p-61},
        {0x1p38 + 0x1p-14, 0x1p-15},
        {0x1p38 + 0x1p-14, -0x1p-15},
        {0x1p-12, -0x1p-12, 0x1p-62},
        {0x1p-12, -0x1p-12},
        {-1013.25, 0.1, 0.2, 0.3, 1013.25},
    };
    // An odd count of 2^-11 past 2^53 lies between two doubles: a part below it on either side
    // decides the rounding, which two roundings would miss.
    for (std::size_t count = 1; count <= 12; ++count) {
        for (const double below : {0.0, 0x1p-62, -0x1p-62}) {
            tables.emplace_back(count, 0x1p39 - 0x1p-11);
            tables.back().push_back(below);
            tables.emplace_back(count, -(0x1p39 - 0x1p-13));
            tables.back().push_back(below);
        }
    }
    for (const std::vector<double>& values : tables) {
        SCOPED_TRACE(testing::Message() << values.size() << " values from " << values.front());
        const stepavg::exact_sum sum = sum_of(values);
        expect_nearest(sum.rounded(), exact_total(values, -1075), -1075, 1);
        EXPECT_FALSE(sum.rounded() == 0.0 && std::signbit(sum.rounded()));
    }
}

TEST(ExactSum, GivesWhatFsumGivesOnCancellingValues) {
    struct sum_case {
        std::vector<double> values;
        double sum;
    };
    const double largest = std::numeric_limits<double>::max();
    const sum_case cases[] = {
        {{1e16, 1.0, -1e16}, 1.0},
        {{0.1, 0.2, 0.3}, 0.6},
        {{1e100, 1.0, -1e100, 1e-100, 1e50, -1.0, -1e50}, 1e-100},
        {{1.0, 0x1p-53}, 1.0},  // a tie, to the even neighbour
        {{1.0, 0x1p-53, 0x1p-100}, 1.0000000000000002},
        {{largest, largest, -largest}, largest},
        {{largest, largest}, INFINITY},
        {{-largest, -largest}, -INFINITY},
        {{0x1p-1074, 0x1p-1074, 0x1p-1074}, 0x1p-1072 - 0x1p-1074},
        {{0x1p-1074}, 0x1p-1074},
    };
    for (const sum_case& test : cases) {
        const stepavg::exact_sum sum = sum_of(test.values);
        EXPECT_EQ(sum.rounded(), test.sum) << test.values.size() << " values from " << test.values[0];
        expect_nearest(sum.mean(test.values.size()), exact_total(test.values, -1075), -1075, test.values.size());
    }
    EXPECT_EQ(sum_of(std::vector<double>{1e16, 1.0, -1e16}).mean(3), 1.0 / 3.0);
    EXPECT_EQ(sum_of(std::vector<double>{1.0, 0x1p-53}).mean(2), 0.5);  // a tie, to the even neighbour
    // A quotient just above a tie whose last bit lies below the bits that the division keeps.
    EXPECT_EQ(sum_of(std::vector<double>{4.0, 0x1p-51, 0x1p-62}).mean(1), 4.0 + 0x1p-50);
    EXPECT_EQ(sum_of(std::vector<double>{12.0, 3 * 0x1p-51, 3 * 0x1p-62}).mean(3), 4.0 + 0x1p-50);
    EXPECT_EQ(sum_of(std::vector<double>{largest, largest}).mean(2), largest);
    // The part below a quotient's last bit breaks a tie upwards, at any exponent.
    const uint128 tie = (uint128{1} << 54) + 2;
    EXPECT_EQ(stepavg::round_to_double(false, tie, 0, false), 0x1p54);
    EXPECT_EQ(stepavg::round_to_double(false, tie, 0, true), 0x1p54 + 4);
    EXPECT_EQ(stepavg::round_to_double(true, uint128{1} << 125, -1200, true), -0x1p-1074);
    EXPECT_EQ(stepavg::round_to_double(true, uint128{1} << 125, -1200, false), 0.0);
    // Half of the least subnormal is a tie between 0 and it, and goes to 0.
    EXPECT_EQ(sum_of(std::vector<double>{0x1p-1074}).mean(2), 0.0);
    EXPECT_EQ(sum_of(std::vector<double>{0x1p-1074, 0x1p-1074, 0x1p-1074}).mean(2), 0x1p-1073);
    EXPECT_EQ(sum_of(std::vector<double>{-0x1p-1074}).mean(3), -0.0);
    EXPECT_TRUE(std::signbit(sum_of(std::vector<double>{-0x1p-1074}).mean(3)));
}

TEST(ExactSum, KeepsTheSignedZerosAndTheSpecialValuesOfIeeeAddition) {
    struct special_case {
        std::vector<double> values;
        double sum;
    };
    const special_case cases[] = {
        {{}, 0.0},
        {{-0.0}, -0.0},
        {{-0.0, -0.0}, -0.0},
        {{-0.0, 0.0}, 0.0},
        {{1.0, -1.0}, 0.0},
        {{-1.0, 1.0, -0.0}, 0.0},
        {{-1e-300, 1e-300}, 0.0},
        {{INFINITY, 1.0, -1e308}, INFINITY},
        {{-INFINITY, 1e308, 1e308}, -INFINITY},
        {{INFINITY, -INFINITY}, NAN},
        {{1.0, NAN}, NAN},
    };
    for (const special_case& test : cases) {
        const stepavg::exact_sum sum = sum_of(test.values);
        const double rounded = sum.rounded();
        if (std::isnan(test.sum)) {
            EXPECT_TRUE(std::isnan(rounded)) << test.values.size();
            EXPECT_TRUE(std::isnan(sum.mean(2))) << test.values.size();
            continue;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(rounded), std::bit_cast<std::uint64_t>(test.sum)) << test.values.size();
        if (!test.values.empty()) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.mean(test.values.size())),
                      std::bit_cast<std::uint64_t>(test.sum / static_cast<double>(test.values.size())));
        }
    }
}

TEST(ExactSum, HoldsLongSumsThroughEveryStageOfItsCounters) {
    // Past 2^20 adds the window's counters have been emptied into the superaccumulator; values of
    // the largest the window takes and of the last bit it takes pile up in every counter.
    std::vector<double> values;
    for (int index = 0; index < (1 << 21) + 3; ++index) {
        values.push_back(index % 2 == 0 ? 0x1p39 - 0x1p-13 : 1.0 + 0x1p-52);
        if (index % 1000 == 0) values.push_back(-0x1p-64);
    }
    const stepavg::exact_sum sum = sum_of(values);
    const big_integer exact = exact_total(values, -1075);
    expect_nearest(sum.rounded(), exact, -1075, 1);
    expect_nearest(sum.mean(values.size()), exact, -1075, values.size());

    std::vector<double> negative_zeros(3000, -0.0);
    EXPECT_TRUE(std::signbit(sum_of(negative_zeros).rounded()));
    negative_zeros.push_back(0.0);
    EXPECT_FALSE(std::signbit(sum_of(negative_zeros).rounded()));
}

TEST(ExactSum, MergedInAnyGroupingEqualsOneSequence) {
    std::mt19937_64 random(7);
    for (int kind = 0; kind <= 3; ++kind) {
        const std::vector<double> values = random_table(random, 600, kind);
        const stepavg::exact_sum whole = sum_of(values);
        for (int grouping = 0; grouping < 20; ++grouping) {
            // Cut into random parts, summed apart, merged into a random neighbour until one is left.
            std::vector<stepavg::exact_sum> parts;
            for (std::size_t start = 0; start < values.size();) {
                const std::size_t length = std::min<std::size_t>(values.size() - start, random() % 50);
                parts.push_back(sum_of(std::span(values).subspan(start, length)));
                start += length;
            }
            while (parts.size() > 1) {
                const std::size_t at = random() % (parts.size() - 1);
                parts[at].merge(parts[at + 1]);
                parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(at) + 1);
            }
            EXPECT_EQ(std::bit_cast<std::uint64_t>(parts[0].rounded()), std::bit_cast<std::uint64_t>(whole.rounded()));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(parts[0].mean(600)), std::bit_cast<std::uint64_t>(whole.mean(600)));
        }
    }
    stepavg::exact_sum negative_zero;
    negative_zero.add(-0.0);
    stepavg::exact_sum nothing;
    nothing.merge(negative_zero);
    EXPECT_TRUE(std::signbit(nothing.rounded()));
}

// A sum cleared after values reached each of its stages holds nothing of them: its results are
// those of a sum just made of the values added after.
TEST(ExactSum, ClearedGivesWhatASumJustMadeGives) {
    std::mt19937_64 random(3);
    const std::vector<double> before = random_table(random, 3000, 3);
    const std::vector<double> after = random_table(random, 50, 2);
    for (const std::vector<double>& cleared_values : {before, std::vector<double>{-0.0}, std::vector<double>{NAN}}) {
        stepavg::exact_sum sum = sum_of(cleared_values);
        sum.add(INFINITY);
        sum.clear();
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.rounded()), std::bit_cast<std::uint64_t>(0.0));
        for (const double value : after) sum.add(value);
        const stepavg::exact_sum fresh = sum_of(after);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.rounded()), std::bit_cast<std::uint64_t>(fresh.rounded()));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.mean(50)), std::bit_cast<std::uint64_t>(fresh.mean(50)));
        stepavg::exact_sum merged = fresh;
        merged.merge(sum);
        const stepavg::exact_sum twice = sum_of([&] {
            std::vector<double> both = after;
            both.insert(both.end(), after.begin(), after.end());
            return both;
        }());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(merged.rounded()), std::bit_cast<std::uint64_t>(twice.rounded()));
    }
}

// Whether `deviation` is within one unit in the last place of the sample standard deviation
// of `values`: next(r)^2 and previous(r)^2 hold the exact variance between them.
void expect_within_one_unit(double deviation, std::span<const double> values) {
    const auto count = static_cast<std::uint64_t>(values.size());
    big_integer sum;
    big_integer squares;
    for (const double value : values) {
        const big_integer exact = from_double(value, -1074);
        sum = add(sum, exact);
        squares = add(squares, multiply(exact, exact));
    }
    const big_integer numerator = add(multiply(squares, from_unsigned(count)), [&] {
        big_integer negated = multiply(sum, sum);
        negated.negative = !negated.negative && !negated.words.empty();
        return negated;
    }());
    const big_integer denominator = multiply(from_unsigned(count), from_unsigned(count - 1));
    const auto bound_square = [&](double bound) {
        const big_integer exact = from_double(std::max(bound, 0.0), -1074);
        return multiply(multiply(exact, exact), denominator);
    };
    EXPECT_LE(compare(bound_square(std::nextafter(deviation, -INFINITY)), numerator), 0) << deviation;
    EXPECT_GE(compare(bound_square(std::nextafter(deviation, INFINITY)), numerator), 0) << deviation;
}

stepavg::exact_moments moments_of(std::span<const double> values) {
    stepavg::exact_moments moments;
    for (const double value : values) moments.add(value);
    return moments;
}

TEST(ExactMoments, GivesTheSampleStandardDeviationWithinOneUnit) {
    std::mt19937_64 random(11);
    for (int kind = 0; kind <= 2; ++kind) {
        for (const std::size_t size : {2U, 3U, 24U, 300U}) {
            const std::vector<double> values = random_table(random, size, kind);
            const std::optional<double> deviation = moments_of(values).standard_deviation(size);
            ASSERT_TRUE(deviation.has_value());
            SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size);
            expect_within_one_unit(*deviation, values);
        }
    }
    const std::vector<std::vector<double>> extremes = {
        {1e200, -3e200, 1e199},             // squares beyond the largest double
        {1e-310, 3e-320, -2e-308},          // squares below the least
        {1e-200, 1e-200 + 1e-215, 1e-200},  // a small spread of small values
        {1e16, 1.0, -1e16},
        {1.0, 1.0 + 0x1p-52},
    };
    for (const std::vector<double>& values : extremes)
        expect_within_one_unit(*moments_of(values).standard_deviation(values.size()), values);
}

TEST(ExactMoments, StandardDeviationOfFewSameOrSpecialValues) {
    EXPECT_FALSE(moments_of(std::vector<double>{}).standard_deviation(0).has_value());
    EXPECT_FALSE(moments_of(std::vector<double>{3.5}).standard_deviation(1).has_value());
    EXPECT_EQ(moments_of(std::vector<double>{0.1, 0.1, 0.1}).standard_deviation(3), 0.0);
    EXPECT_EQ(moments_of(std::vector<double>{1.0, 3.0}).standard_deviation(2), std::sqrt(2.0));
    EXPECT_EQ(moments_of(std::vector<double>{1.0, 2.0, 3.0, 4.0}).standard_deviation(4), std::sqrt(5.0 / 3.0));
    EXPECT_TRUE(std::isnan(*moments_of(std::vector<double>{1.0, INFINITY}).standard_deviation(2)));
    EXPECT_TRUE(std::isnan(*moments_of(std::vector<double>{NAN, 1.0}).standard_deviation(2)));
    // Merged parts give the deviation of the whole.
    stepavg::exact_moments left = moments_of(std::vector<double>{1.0, 2.0});
    left.merge(moments_of(std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(left.standard_deviation(4), std::sqrt(5.0 / 3.0));
}

// The squares of the exact sums' fast window take a window of their own, and the deviation of
// such sums comes without long numbers; the same values scaled by 2^-300 lie outside both windows
// and take the long numbers. Scaling by a power of four is exact at every step, so the two must
// give the same bits but for the scale: the short way rounds as the long way does.
TEST(ExactMoments, GivesTheSameDeviationInsideTheWindowsAsOutside) {
    std::mt19937_64 random(5);
    for (int kind = 0; kind <= 1; ++kind) {
        for (const std::size_t size : {2U, 3U, 24U, 300U, 5000U}) {
            std::vector<double> values = random_table(random, size, kind);
            if (size == 3) values = {0x1p38, -0x1p38 + 1, 0x1p-62};  // the window's ends
            std::vector<double> scaled;
            for (const double value : values) scaled.push_back(std::ldexp(value, -300));
            const std::optional<double> deviation = moments_of(values).standard_deviation(values.size());
            const std::optional<double> scaled_deviation = moments_of(scaled).standard_deviation(scaled.size());
            ASSERT_TRUE(deviation && scaled_deviation);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*deviation),
                      std::bit_cast<std::uint64_t>(std::ldexp(*scaled_deviation, 300)))
                << "kind " << kind << " size " << size;
            // A part of each kind merged, and a cleared one that held squares of both.
            stepavg::exact_moments merged = moments_of(std::span(values).first(size / 2));
            merged.merge(moments_of(std::span(scaled).first(1)));
            merged.clear();
            merged.add(0x1p-80);
            merged.clear();
            merged.merge(moments_of(std::span(values).first(size / 2)));
            merged.merge(moments_of(std::span(values).subspan(size / 2)));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*merged.standard_deviation(values.size())),
                      std::bit_cast<std::uint64_t>(*deviation))
                << "merged, kind " << kind << " size " << size;
        }
    }
}

}  // namespace
