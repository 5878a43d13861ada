#include "averaging/column_accumulator.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// Values of every kind the missing-value rule tells apart, in a pattern that differs per column.
double value_at(std::size_t row, std::size_t column) {
    switch ((row * 7 + column * 3) % 6) {
    case 0: return -9999.0;
    case 1: return -998.0;  // the threshold itself is missing too
    case 2: return -997.5;
    default: return 0.1 * static_cast<double>(row * 31 + column) + 1013.25;
    }
}

// Rows added together, by every kernel this processor runs, give the sums and counts of the
// same values added one by one: each width runs through the register groups of sixteen, four,
// two and one column and the plain loop, and the values between rows (the next row's date)
// must never be added.
TEST(ColumnAccumulators, AddRowsAsValueByValue) {
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        SCOPED_TRACE(kernels->name);
        constexpr std::size_t date_fields = 4;
        constexpr double between_rows = 1e300;
        constexpr std::size_t row_counts[] = {1, 3, 4, 9};  // below and above the rows that use registers
        for (std::size_t columns = 1; columns <= 41; ++columns) {
            for (const std::size_t rows : row_counts) {
                const std::size_t stride = columns + date_fields;
                std::vector<double> values(rows * stride - date_fields, between_rows);
                for (std::size_t row = 0; row < rows; ++row)
                    for (std::size_t column = 0; column < columns; ++column)
                        values[row * stride + column] = value_at(row, column);

                stepavg::column_accumulators together(*kernels);
                stepavg::column_accumulators one_by_one;
                ASSERT_TRUE(together.start(columns));
                ASSERT_TRUE(one_by_one.start(columns));
                together.add_rows(values, columns, stride);
                for (std::size_t row = 0; row < rows; ++row)
                    for (std::size_t column = 0; column < columns; ++column)
                        one_by_one.add(column, value_at(row, column));

                for (std::size_t column = 0; column < columns; ++column) {
                    SCOPED_TRACE(testing::Message() << columns << " columns, " << rows << " rows, column " << column);
                    EXPECT_EQ(together.block(column).sum, one_by_one.block(column).sum);
                    EXPECT_EQ(together.block(column).count, one_by_one.block(column).count);
                }
            }
        }
    }
}

}  // namespace
