// The row extremes kernels against the rule that a run keeps for each value in turn, which is
// the reference: a valid value (greater than the missing-value threshold, never NaN) replaces
// the least only where it is less and the greatest only where it is greater. The same bits on
// every set of kernels that this processor runs, the sign of a zero included.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/table_constants.hpp"
#include "reading/kernels/reading_kernels.hpp"

namespace {

using stepavg::row_layout;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
const double just_valid = std::nextafter(stepavg::missing_value_threshold, 0.0);

struct extremes {
    std::vector<double> mins;
    std::vector<double> maxs;
};

// The columns' extremes from their start, value by value.
extremes reference_extremes(const std::vector<double>& values, row_layout rows, extremes start) {
    for (std::size_t row = 0; row < rows.count; ++row) {
        for (std::size_t k = 0; k < rows.length; ++k) {
            const double value = values[row * rows.stride + k];
            if (!(value > stepavg::missing_value_threshold)) continue;
            if (value < start.mins[k]) start.mins[k] = value;
            if (start.maxs[k] < value) start.maxs[k] = value;
        }
    }
    return start;
}

// Compared bit for bit: a zero of the wrong sign, or a NaN, is a different extreme.
void expect_same_bits(const std::vector<double>& got, const std::vector<double>& expected, const char* what,
                      const stepavg::reading_kernels& kernels) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(expected[k]))
            << what << " of column " << k << " by the " << kernels.name << " kernels: " << got[k] << " for "
            << expected[k];
    }
}

// Runs every set on the rows from `start`, with a column beyond the rows' length in the
// extremes that no kernel may touch; the values end with the last row, so that a read past
// it is seen by the sanitizers.
void expect_reference_extremes(const std::vector<double>& values, row_layout rows, const extremes& start) {
    const extremes expected = reference_extremes(values, rows, start);
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        extremes got = start;
        got.mins.push_back(-12.5);
        got.maxs.push_back(12.5);
        kernels->take_row_extremes(values.data(), rows, got.mins.data(), got.maxs.data());
        EXPECT_EQ(got.mins.back(), -12.5) << kernels->name;
        EXPECT_EQ(got.maxs.back(), 12.5) << kernels->name;
        got.mins.pop_back();
        got.maxs.pop_back();
        expect_same_bits(got.mins, expected.mins, "least", *kernels);
        expect_same_bits(got.maxs, expected.maxs, "greatest", *kernels);
    }
}

extremes fresh_extremes(std::size_t columns) {
    return {std::vector<double>(columns, infinity), std::vector<double>(columns, -infinity)};
}

// Sequences of one column's values and the extremes they leave. Each is run on rows of 1 to 23
// columns, every column the same, so that every width of group in a kernel takes it.
struct column_case {
    const char* name;
    std::vector<double> values;
    double min;
    double max;
};

TEST(RowExtremes, KeepTheRuleOfEachValueInEveryGroupOfColumns) {
    const std::vector<column_case> cases = {
        {"zero before negative zero", {1.0, 0.0, -0.0, 1.0, 0.0}, 0.0, 1.0},
        {"negative zero before zero", {-1.0, -0.0, 0.0, -1.0, -0.0}, -1.0, -0.0},
        {"zeros alone, positive first", {0.0, -0.0, 0.0, -0.0}, 0.0, 0.0},
        {"zeros alone, negative first", {-0.0, 0.0, -0.0, 0.0}, -0.0, -0.0},
        {"the threshold is missing, the next value up is not",
         {-998.0, -999.0, just_valid, -998.0},
         just_valid,
         just_valid},
        {"missing values only", {-999.0, nan, -nan, -infinity, -998.0}, infinity, -infinity},
        {"NaN between valid values", {nan, 2.0, -nan, 3.0, nan}, 2.0, 3.0},
        {"infinity is valid", {5.0, infinity, 7.0, 1.0}, 1.0, infinity},
        {"huge and tiny",
         {1e300, 0x1p-1074, -0x1p-1074, std::numeric_limits<double>::max()},
         -0x1p-1074,
         std::numeric_limits<double>::max()},
    };
    for (const column_case& one : cases) {
        SCOPED_TRACE(one.name);
        for (std::size_t columns = 1; columns <= 23; ++columns) {
            const std::size_t stride = columns + 1;
            const row_layout rows{one.values.size(), columns, stride};
            // The values between rows lie beyond the extremes: a kernel that reads them shows it.
            std::vector<double> values(one.values.size() * stride - 1);
            for (std::size_t row = 0; row < rows.count; ++row) {
                for (std::size_t k = 0; k < columns; ++k) values[row * stride + k] = one.values[row];
                if (row + 1 < rows.count) values[row * stride + columns] = row % 2 == 0 ? -500.0 : 1e308;
            }
            expect_reference_extremes(values, rows, fresh_extremes(columns));
            const extremes expected = reference_extremes(values, rows, fresh_extremes(columns));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(expected.mins[0]), std::bit_cast<std::uint64_t>(one.min));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(expected.maxs[0]), std::bit_cast<std::uint64_t>(one.max));
        }
    }
}

// Random rows of 1 to 70 columns and 1 to 40 rows, wider strides than rows, from fresh
// extremes and from extremes left by earlier rows, most values drawn from the edges.
TEST(RowExtremes, TakeTheExtremesOfTheRuleOnRandomRows) {
    // clang-format off
    const std::array edges = {
        -9999.0, -999.0, -998.0, just_valid, -997.5, 0.0, -0.0, 0.0, -0.0, 1013.25, -3.2, 1e300, -1e300,
        0x1p-1074, -0x1p-1074, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        infinity, -infinity, nan, -nan,
    };
    // clang-format on
    std::mt19937_64 random(20270104);
    std::uniform_int_distribution<std::size_t> length_of(1, 70);
    std::uniform_int_distribution<std::size_t> count_of(1, 40);
    std::uniform_int_distribution<std::size_t> padding_of(0, 3);
    std::uniform_int_distribution<std::size_t> edge_of(0, edges.size() - 1);
    std::uniform_real_distribution<double> ordinary(-1500.0, 1500.0);
    std::bernoulli_distribution from_edges(0.6);
    const auto next_value = [&] { return from_edges(random) ? edges[edge_of(random)] : ordinary(random); };
    for (int round = 0; round < 400; ++round) {
        const std::size_t count = count_of(random);
        const std::size_t length = length_of(random);
        const row_layout laid{count, length, length + padding_of(random)};
        std::vector<double> values((laid.count - 1) * laid.stride + laid.length);
        for (double& value : values) value = next_value();
        extremes start = fresh_extremes(laid.length);
        if (round % 2 == 1) {
            std::vector<double> earlier(laid.length * 3);
            for (double& value : earlier) value = next_value();
            start = reference_extremes(earlier, {3, laid.length, laid.length}, start);
        }
        expect_reference_extremes(values, laid, start);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
