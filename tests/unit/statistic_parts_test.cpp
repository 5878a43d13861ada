// The values that a block holds for its medians and percentiles: each percentile, taken one after
// the other of the same values, is the one that a plain sort of them in the test gives (-0 before
// +0), interpolated between the closest ranks.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "averaging/statistic_parts.hpp"

namespace {

bool plainly_before(double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); }

// numpy's linear percentile of sorted values, step by step.
double reference_percentile(const std::vector<double>& sorted, double percent) {
    const double rank = static_cast<double>(sorted.size() - 1) * (percent / 100.0);
    const auto lower = static_cast<std::size_t>(std::floor(rank));
    const double fraction = rank - std::floor(rank);
    if (fraction == 0.0 || lower + 1 == sorted.size() || sorted[lower] == sorted[lower + 1]) return sorted[lower];
    const double a = sorted[lower];
    const double b = sorted[lower + 1];
    if (std::isinf(a)) return a;
    if (std::isinf(b)) return b;
    return fraction < 0.5 ? a + (b - a) * fraction : b - (b - a) * (1.0 - fraction);
}

TEST(StatisticParts, TakeEachPercentileOfTheValuesHeldAsAPlainSortGivesIt) {
    std::mt19937_64 random(7);
    const double infinity = std::numeric_limits<double>::infinity();
    const double specials[] = {0.0, -0.0, 1.5, -1.5, infinity, -infinity, 1e300, -997.5};
    const double percents[] = {0, 100, 50, 2.5, 25, 90, 12.5, 75, 99.9};
    stepavg::kept_quantities kept;
    kept.values = {false, true};
    for (const std::size_t size : {1U, 2U, 3U, 4U, 24U, 25U, 100U, 1000U}) {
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
        ASSERT_EQ(parts.values(1).size(), size);
        for (const double percent : percents) {
            const double expected = reference_percentile(sorted, percent);
            const double taken = stepavg::percentile_of(parts.values(1), percent);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(taken), std::bit_cast<std::uint64_t>(expected))
                << "size " << size << ", p" << percent << ": " << taken << " against " << expected;
        }
        EXPECT_TRUE(parts.values(0).empty()) << "a column without a median holds no values";
    }
}

TEST(StatisticParts, InterpolateBetweenTheClosestRanks) {
    const struct {
        double percent;
        double expected;
    } cases[] = {{0, 1}, {50, 2.5}, {100, 10}, {25, 1.75}, {90, 7.900000000000001}, {2.5, 1.075}};
    for (const auto& c : cases) {
        std::vector<double> values = {10, 1, 3, 2};
        EXPECT_EQ(stepavg::percentile_of(values, c.percent), c.expected) << c.percent;
    }
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double percent : {10.0, 50.0, 90.0}) {
        std::vector<double> up = {1, infinity};
        EXPECT_EQ(stepavg::percentile_of(up, percent), infinity) << percent;
        std::vector<double> down = {-infinity, 1};
        EXPECT_EQ(stepavg::percentile_of(down, percent), -infinity) << percent;
        std::vector<double> both = {infinity, -infinity};
        EXPECT_EQ(stepavg::percentile_of(both, percent), -infinity) << percent;
    }
    std::vector<double> one = {-0.0};
    EXPECT_TRUE(std::signbit(stepavg::percentile_of(one, 50)));
    std::vector<double> zeros = {0.0, -0.0};
    EXPECT_TRUE(std::signbit(stepavg::percentile_of(zeros, 0))) << "-0 sorts first";
    EXPECT_FALSE(std::signbit(stepavg::percentile_of(zeros, 100)));
}

}  // namespace
