// The exact row kernels and their glue against exact_sum::add() of each valid value in turn,
// which is the reference: the same rounded sum, mean and exact value, bit for bit, and the same
// counts, on every set of kernels that this processor runs.

#include "averaging/exact_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "averaging/exact_sum.hpp"
#include "reading/kernels/reading_kernels.hpp"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Values at every edge that the kernels test: the missing-value threshold (itself missing),
// both zeros, the window's magnitude limit and its last bit on either side, subnormals,
// values that cancel, the largest double, infinities and NaN (missing, as -inf is).
// clang-format off
constexpr std::array edge_values = {
    -9999.0, -998.0, -997.5, 0.0, -0.0, 1013.25, -3.2, 0x1p39, -0x1p39, 0x1p39 - 0x1p-13, -(0x1p39 - 0x1p-13),
    0x1p-62, 0x1p-63, 1.0 + 0x1p-52, 1e-5, 0x1p-1074, -0x1p-1060, 1e16, -1e16, 1e300, -1e300,
    std::numeric_limits<double>::max(), infinity, -infinity, nan,
};
// clang-format on
// A column of only negative zeros sums to -0.0, whatever missing values lie between them.
constexpr std::array zeros_and_missing = {-0.0, -0.0, 0.0, -9999.0, -infinity, nan};

// The tables: decimals of one to three places with a share of values from a list of edges, so
// that some tables stay in the window and others mostly leave it.
struct table_kind {
    int edge_percent;
    std::span<const double> edges;
};
constexpr std::array table_kinds = {
    table_kind{0, edge_values},  table_kind{3, edge_values},         table_kind{30, edge_values},
    table_kind{90, edge_values}, table_kind{100, zeros_and_missing},
};

double table_value(std::mt19937_64& random, const table_kind& kind) {
    std::uniform_int_distribution<int> percent(0, 99);
    if (percent(random) < kind.edge_percent) {
        std::uniform_int_distribution<std::size_t> edge(0, kind.edges.size() - 1);
        return kind.edges[edge(random)];
    }
    std::uniform_int_distribution<int> decimal(-999999, 999999);
    return decimal(random) / (percent(random) < 50 ? 1000.0 : 10.0);
}

struct reference_column {
    stepavg::exact_sum sum;
    std::int64_t count = 0;
};

// The exact value in one form: in units of 2^-1074 with no zero words, so that equal numbers
// compare equal whatever counters held them.
stepavg::exact_value canonical(stepavg::exact_value value) {
    stepavg::lower_unit(value, -1074);
    stepavg::trim(value);
    return value;
}

void expect_same_sums(const stepavg::exact_sum& sum, const reference_column& reference) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.rounded()), std::bit_cast<std::uint64_t>(reference.sum.rounded()));
    const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(reference.count, 1));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.mean(count)), std::bit_cast<std::uint64_t>(reference.sum.mean(count)));
    ASSERT_EQ(sum.holds_finite_sum(), reference.sum.holds_finite_sum());
    if (!sum.holds_finite_sum()) return;
    const stepavg::exact_value exact = canonical(sum.exact());
    const stepavg::exact_value expected = canonical(reference.sum.exact());
    EXPECT_EQ(exact.negative, expected.negative);
    EXPECT_EQ(exact.words, expected.words);
    EXPECT_EQ(exact.unit_exponent, expected.unit_exponent);
}

// Random tables of 1 to 70 columns (across the kernels' groups of four and the glue's groups of
// 64), of a few rows and of more than a window's capacity, each row followed by fields that must
// never be added, added in one call or in two onto sums that hold values already.
TEST(ExactRows, AddRowsAsExactSumAddsEachValidValue) {
    constexpr std::array row_counts = {std::size_t{1}, std::size_t{3}, std::size_t{24}, std::size_t{1100}};
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        SCOPED_TRACE(kernels->name);
        std::mt19937_64 random(20270104);
        for (std::size_t columns = 1; columns <= 70; ++columns) {
            for (const std::size_t rows : row_counts) {
                const table_kind& kind = table_kinds[random() % table_kinds.size()];
                const std::size_t stride = columns + random() % 5;
                std::vector<double> values(rows * stride - (stride - columns));
                for (std::size_t index = 0; index < values.size(); ++index)
                    values[index] = index % stride < columns ? table_value(random, kind) : 1e300;

                std::vector<stepavg::exact_sum> sums(columns);
                std::vector<std::int64_t> counts(columns, 0);
                std::vector<reference_column> reference(columns);
                // A value before the rows, as a block that goes on holds.
                for (std::size_t k = 0; k < columns; ++k) {
                    const double before = table_value(random, kind);
                    if (before > stepavg::missing_value_threshold) {
                        sums[k].add(before);
                        reference[k].sum.add(before);
                        counts[k] = ++reference[k].count;
                    }
                }
                const std::size_t first_part = random() % 2 == 0 ? rows : random() % rows;
                if (first_part > 0)
                    stepavg::add_rows_exactly(values, {first_part, columns, stride}, sums.data(), counts.data(),
                                              *kernels);
                if (first_part < rows)
                    stepavg::add_rows_exactly(std::span(values).subspan(first_part * stride),
                                              {rows - first_part, columns, stride}, sums.data(), counts.data(),
                                              *kernels);
                for (std::size_t row = 0; row < rows; ++row) {
                    for (std::size_t k = 0; k < columns; ++k) {
                        const double value = values[row * stride + k];
                        if (!(value > stepavg::missing_value_threshold)) continue;
                        reference[k].sum.add(value);
                        ++reference[k].count;
                    }
                }
                for (std::size_t k = 0; k < columns; ++k) {
                    SCOPED_TRACE(testing::Message()
                                 << columns << " columns, " << rows << " rows, stride " << stride << ", "
                                 << kind.edge_percent << "% edges of " << kind.edges.size() << ", column " << k);
                    EXPECT_EQ(counts[k], reference[k].count);
                    expect_same_sums(sums[k], reference[k]);
                    if (testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// The sign of a zero sum, column by column of one table: -0.0 only where every valid value is
// -0.0, however the missing values, a +0.0 behind them, values that cancel in the window or
// outside it lie among them.
TEST(ExactRows, SumToNegativeZeroOnlyWhereEveryValidValueIsOne) {
    struct zero_case {
        std::vector<double> column;
        bool negative;
    };
    const std::vector<zero_case> cases = {
        {{-0.0}, true},
        {{-0.0, -9999.0, -0.0}, true},
        {{-9999.0, -0.0, nan}, true},
        {{0.0, -0.0}, false},
        {{-0.0, -0.0, 0.0}, false},
        {{-0.0, 1.0, -1.0}, false},
        {{-0.0, 1e-300, -1e-300}, false},
        {{-0.0, 0x1p-70, -0x1p-70}, false},
        {{-0.0, 0x1p-12, -0x1p-12}, false},
    };
    std::size_t rows = 0;
    for (const zero_case& test : cases) rows = std::max(rows, test.column.size());
    const std::size_t columns = cases.size();
    std::vector<double> values(rows * columns, -9999.0);
    for (std::size_t k = 0; k < columns; ++k)
        for (std::size_t row = 0; row < cases[k].column.size(); ++row) values[row * columns + k] = cases[k].column[row];
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        SCOPED_TRACE(kernels->name);
        std::vector<stepavg::exact_sum> sums(columns);
        std::vector<std::int64_t> counts(columns, 0);
        stepavg::add_rows_exactly(values, {rows, columns, columns}, sums.data(), counts.data(), *kernels);
        for (std::size_t k = 0; k < columns; ++k) {
            SCOPED_TRACE(testing::Message() << "column " << k);
            EXPECT_EQ(sums[k].rounded(), 0.0);
            EXPECT_EQ(std::signbit(sums[k].rounded()), cases[k].negative);
            EXPECT_EQ(std::signbit(sums[k].mean(static_cast<std::uint64_t>(counts[k]))), cases[k].negative);
        }
    }
}

// Past 2^20 values a column's windows have been emptied into its wide counter and that into its
// superaccumulator: the largest parts that the window takes, of both counters, pile up there in
// pieces of every size, so that a window counted by the kernel meets one partly full.
TEST(ExactRows, HoldLongSumsThroughEveryStageOfTheCounters) {
    std::vector<double> values;
    for (int index = 0; index < (1 << 21) + 3; ++index) {
        values.push_back(index % 2 == 0 ? 0x1p39 - 0x1p-13 : 0x1p-12 - 0x1p-62);
        if (index % 1000 == 0) values.push_back(-0x1p-64);
    }
    stepavg::exact_sum reference;
    for (const double value : values) reference.add(value);
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        SCOPED_TRACE(kernels->name);
        std::mt19937_64 random(5);
        stepavg::exact_sum sum;
        stepavg::exact_sum uncounted;
        std::int64_t count = 0;
        for (std::size_t first = 0; first < values.size();) {
            const std::size_t rows = std::min<std::size_t>(values.size() - first, 1 + random() % 3000);
            stepavg::add_rows_exactly(std::span(values).subspan(first, rows), {rows, 1, 1}, &sum, &count, *kernels);
            stepavg::add_rows_exactly(std::span(values).subspan(first, rows), {rows, 1, 1}, &uncounted, nullptr,
                                      *kernels);
            first += rows;
        }
        EXPECT_EQ(count, static_cast<std::int64_t>(values.size()));
        expect_same_sums(sum, {.sum = reference, .count = count});
        expect_same_sums(uncounted, {.sum = reference, .count = count});
    }
}

}  // namespace
