// The values that a block holds for its medians and percentiles: each percentile, taken one after
// the other of the same values, is the one that a plain sort of them in the test gives (-0 before
// +0), interpolated between the closest ranks as numpy interpolates, on every set of kernels that
// this processor runs, whether the values came one by one or a row at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "averaging/statistic_parts.hpp"
#include "reading/kernels/reading_kernels.hpp"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool plainly_before(double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); }

// numpy's linear percentile of sorted values, step by step: its lerp from the nearer end, even
// between equal values (so that -0 and +0 give +0), an infinity next to an infinity.
double reference_percentile(const std::vector<double>& sorted, double percent) {
    const double rank = static_cast<double>(sorted.size() - 1) * (percent / 100.0);
    const auto lower = static_cast<std::size_t>(std::floor(rank));
    const double fraction = rank - std::floor(rank);
    if (fraction == 0.0 || lower + 1 == sorted.size()) return sorted[lower];
    const double a = sorted[lower];
    const double b = sorted[lower + 1];
    if (std::isinf(a)) return a;
    if (std::isinf(b)) return b;
    return fraction < 0.5 ? a + (b - a) * fraction : b - (b - a) * (1.0 - fraction);
}

std::vector<std::int64_t> keys_of(const std::vector<double>& values) {
    std::vector<std::int64_t> keys;
    for (const double value : values) keys.push_back(stepavg::order_key(value));
    return keys;
}

double percentile_of(const std::vector<double>& values, double percent, const stepavg::reading_kernels& kernels) {
    std::vector<std::int64_t> keys = keys_of(values);
    return stepavg::percentile_of(keys, percent, kernels);
}

::testing::AssertionResult same_bits(double taken, double expected) {
    if (std::bit_cast<std::uint64_t>(taken) == std::bit_cast<std::uint64_t>(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << taken << " against " << expected;
}

TEST(StatisticParts, OrderKeysKeepTheOrderOfTheValuesWithNegativeZeroFirst) {
    const double ascending[] = {-infinity,
                                -1e300,
                                -1.5,
                                -std::numeric_limits<double>::denorm_min(),
                                -0.0,
                                0.0,
                                std::numeric_limits<double>::denorm_min(),
                                1e-300,
                                1.5,
                                infinity};
    for (std::size_t k = 0; k + 1 < std::size(ascending); ++k)
        EXPECT_LT(stepavg::order_key(ascending[k]), stepavg::order_key(ascending[k + 1])) << ascending[k];
    for (const double value : ascending)
        EXPECT_TRUE(same_bits(stepavg::value_of_order_key(stepavg::order_key(value)), value));
}

TEST(StatisticParts, TakeEachPercentileOfTheValuesHeldAsAPlainSortGivesIt) {
    std::mt19937_64 random(7);
    const double specials[] = {0.0, -0.0, 1.5, -1.5, infinity, -infinity, 1e300, -997.5};
    const double percents[] = {0, 100, 50, 2.5, 25, 90, 12.5, 75, 99.9};
    stepavg::kept_quantities kept;
    kept.values = {false, true};
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        // Around each count of keys that the vector kernel holds in registers, and beyond them.
        for (const std::size_t size : {1U, 2U, 3U, 4U, 5U, 8U, 9U, 23U, 24U, 25U, 31U, 32U, 33U, 100U, 1000U}) {
            stepavg::statistic_parts parts;
            ASSERT_TRUE(parts.start(kept, 2));
            std::vector<double> sorted;
            for (std::size_t k = 0; k < size; ++k) {
                // Few distinct values, so that ties are many.
                const double value = random() % 3 == 0 ? specials[random() % 8] : static_cast<double>(random() % 7) - 3;
                parts.add(1, value);
                sorted.push_back(value);
            }
            std::sort(sorted.begin(), sorted.end(), plainly_before);
            ASSERT_EQ(parts.keys(1).size(), size);
            for (const double percent : percents) {
                EXPECT_TRUE(same_bits(stepavg::percentile_of(parts.keys(1), percent, *kernels),
                                      reference_percentile(sorted, percent)))
                    << kernels->name << " kernels, size " << size << ", p" << percent;
            }
            EXPECT_TRUE(parts.keys(0).empty()) << "a column without a median holds no values";
        }
    }
}

TEST(StatisticParts, RowsHoldTheValuesThatAddHoldsValueByValue) {
    // Five columns of six hold values, four of them side by side; the rows are six values apart
    // in a stride of seven, the seventh of each row not theirs. Batches of rows of every size, so
    // that a column's room both holds a batch and must grow for one, on every set of kernels.
    constexpr std::size_t length = 6;
    constexpr std::size_t stride = 7;
    stepavg::kept_quantities kept;
    kept.values = {true, true, true, true, false, true};
    std::mt19937_64 random(11);
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        for (const std::size_t rows_per_batch : {1U, 3U, 7U, 24U, 42U, 300U}) {
            stepavg::statistic_parts by_rows;
            stepavg::statistic_parts by_values;
            ASSERT_TRUE(by_rows.start(kept, length));
            ASSERT_TRUE(by_values.start(kept, length));
            for (int block = 0; block < 3; ++block) {
                for (int batch = 0; batch < 4; ++batch) {
                    std::vector<double> rows(rows_per_batch * stride);
                    for (double& value : rows)
                        value = random() % 4 == 0 ? -9999.0 : static_cast<double>(random() % 50) - 25;
                    rows.resize(rows.size() - (stride - length));
                    by_rows.add_rows_but_sums(rows, length, stride, *kernels);
                    for (std::size_t first = 0; first + length <= rows.size(); first += stride) {
                        for (std::size_t k = 0; k < length; ++k)
                            if (rows[first + k] > stepavg::missing_value_threshold) by_values.add(k, rows[first + k]);
                    }
                }
                for (std::size_t k = 0; k < length; ++k) {
                    const std::span<const std::int64_t> held = std::as_const(by_rows).keys(k);
                    const std::span<const std::int64_t> expected = std::as_const(by_values).keys(k);
                    EXPECT_TRUE(std::equal(held.begin(), held.end(), expected.begin(), expected.end()))
                        << "column " << k << ", batches of " << rows_per_batch << " rows, " << kernels->name;
                }
                by_rows.clear();
                by_values.clear();
            }
        }
    }
}

TEST(StatisticParts, InterpolateBetweenTheClosestRanks) {
    const struct {
        const char* name;
        std::vector<double> values;
        double percent;
        double expected;
    } cases[] = {
        {"least", {10, 1, 3, 2}, 0, 1},
        {"middle", {10, 1, 3, 2}, 50, 2.5},
        {"greatest", {10, 1, 3, 2}, 100, 10},
        {"lower_half", {10, 1, 3, 2}, 25, 1.75},
        {"upper_half", {10, 1, 3, 2}, 90, 7.900000000000001},
        {"small_share", {10, 1, 3, 2}, 2.5, 1.075},
        {"towards_infinity", {1, infinity}, 10, infinity},
        {"past_the_middle_to_infinity", {1, infinity}, 90, infinity},
        {"from_negative_infinity", {-infinity, 1}, 90, -infinity},
        {"between_infinities", {infinity, -infinity}, 50, -infinity},
        {"one_negative_zero", {-0.0}, 50, -0.0},
        {"least_zero", {0.0, -0.0}, 0, -0.0},
        {"greatest_zero", {0.0, -0.0}, 100, 0.0},
        // numpy's lerp: -0 + (+0 - -0) * t is +0, and +0 - (+0) * (1 - t) too.
        {"zeros_of_both_signs", {0.0, -0.0}, 50, 0.0},
        {"zeros_of_both_signs_low", {-0.0, 0.0}, 25, 0.0},
        {"negative_zeros_low", {-0.0, -0.0}, 25, 0.0},
        {"negative_zeros_middle", {-0.0, -0.0}, 50, -0.0},
        {"negative_zeros_high", {-0.0, -0.0}, 75, -0.0},
        {"positive_zeros", {0.0, 0.0}, 25, 0.0},
        {"equal_values", {-2.5, -2.5}, 30, -2.5},
    };
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        for (const auto& c : cases) {
            EXPECT_TRUE(same_bits(percentile_of(c.values, c.percent, *kernels), c.expected))
                << c.name << " by the " << kernels->name << " kernels";
        }
    }
}

}  // namespace
