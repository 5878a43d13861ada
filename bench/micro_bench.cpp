// Micro-benchmarks of the two inner loops of stepavg: reading one number (scan_number) and
// writing one mean as "%lg" (format_lg) and in its shortest text (format_shortest). Each sits
// beside the standard library's general routine doing the same work (std::from_chars,
// std::snprintf, std::to_chars) as a point of comparison.
// Then the rows of a table read through text_input in each read strategy.

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "averaging/exact_rows.hpp"
#include "averaging/exact_sum.hpp"
#include "reading/kernels/reading_kernels.hpp"
#include "reading/number_scan.hpp"
#include "reading/text_input.hpp"
#include "writing/lg_format.hpp"
#include "writing/record_style.hpp"
#include "writing/record_text.hpp"
#include "writing/shortest_text.hpp"
#include "writing/text_output.hpp"

namespace {

// Value fields as tables hold them, then long forms that need the general conversion.
constexpr std::array<std::string_view, 9> number_texts = {
    "-12.3",
    "1013.25",
    "0",
    "25.4",
    "-9999",
    "\t-0.75",
    "3.14159265358979323846",
    "1.7976931348623157e308",
    "0.000000000000000000012345",
};

// Means as records carry them: block means of typical values, tiny and huge ones, a half.
constexpr std::array<double, 8> mean_values = {
    12.3456789, 1013.2475, 0.0, 2.0 / 3.0, 0.00001234, 1e20, 100000.5, -0.125,
};

std::string typical_row_text() {
    // A block of rows as the benchmark tables hold them: blanks and tabs, about 1% -9999.
    constexpr std::string_view row = "-12.3\t1013.25\t0\t87\t3.45\t-0.8\t1009.1\t25.4\t100\t0.07\t";
    constexpr std::string_view row_with_missing = "-9999\t1013.25\t0\t86\t3.5\t-1.1\t1008.97\t0\t99\t0.1\t";
    std::string text;
    for (int i = 0; text.size() < (std::size_t{64} << 10U); ++i) text += (i % 10 == 9) ? row_with_missing : row;
    text += '\n';
    return text;
}

void scan_number_one(benchmark::State& state) {
    std::string_view text = number_texts[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(text.substr(text.find_first_not_of('\t'))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        stepavg::number_scan_result result = stepavg::scan_number(text);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(scan_number_one)->DenseRange(0, static_cast<int>(number_texts.size()) - 1);

void from_chars_one(benchmark::State& state) {
    std::string_view text = number_texts[static_cast<std::size_t>(state.range(0))];
    const std::size_t start = text.find_first_not_of('\t');
    state.SetLabel(std::string(text.substr(start)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        double value = 0.0;
        const std::size_t skip = text.find_first_not_of(" \t\n\r\v\f");
        std::from_chars_result result = std::from_chars(text.data() + skip, text.data() + text.size(), value);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(from_chars_one)->DenseRange(0, static_cast<int>(number_texts.size()) - 1);

// Throughput over a 64 KB run of typical value fields, white space included.
void scan_number_stream(benchmark::State& state) {
    const std::string text = typical_row_text();
    for (auto _ : state) {
        std::string_view rest = text;
        double sum = 0.0;
        while (true) {
            const stepavg::number_scan_result result = stepavg::scan_number(rest);
            if (!result.stored) break;
            sum += result.value;
            rest.remove_prefix(result.consumed);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(scan_number_stream);

void from_chars_stream(benchmark::State& state) {
    const std::string text = typical_row_text();
    for (auto _ : state) {
        const char* p = text.data();
        const char* const end = text.data() + text.size();
        double sum = 0.0;
        while (true) {
            while (p != end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
            double value = 0.0;
            const std::from_chars_result result = std::from_chars(p, end, value);
            if (result.ec != std::errc()) break;
            sum += value;
            p = result.ptr;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(from_chars_stream);

void format_lg_one(benchmark::State& state) {
    double value = mean_values[static_cast<std::size_t>(state.range(0))];
    char text[stepavg::lg_text_capacity];
    state.SetLabel(std::string(text, stepavg::format_lg(value, text)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        const std::size_t length = stepavg::format_lg(value, text);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(format_lg_one)->DenseRange(0, static_cast<int>(mean_values.size()) - 1);

void snprintf_lg_one(benchmark::State& state) {
    double value = mean_values[static_cast<std::size_t>(state.range(0))];
    char text[stepavg::lg_text_capacity];
    std::snprintf(text, sizeof text, "%lg", value);
    state.SetLabel(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        const int length = std::snprintf(text, sizeof text, "%lg", value);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(snprintf_lg_one)->DenseRange(0, static_cast<int>(mean_values.size()) - 1);

// Means of 24 rows of values with two decimals, as the CSV form writes them: many of 16 and 17
// digits, their counts of digits and their points in no order that a branch foresees.
std::vector<double> table_means() {
    std::mt19937_64 random(24);
    std::uniform_int_distribution<int> hundredths(-150000, 150000);
    std::vector<double> means(4096);
    for (double& mean : means) {
        int sum = 0;
        for (int row = 0; row < 24; ++row) sum += hundredths(random);
        mean = sum / 100.0 / 24.0;
    }
    return means;
}

// The shortest text of each mean (Argument: 0 format_shortest, 1 std::to_chars), a value at a
// time.
void shortest_text_stream(benchmark::State& state) {
    const std::vector<double> means = table_means();
    char text[stepavg::shortest_text_capacity];
    for (auto _ : state) {
        for (const double mean : means) {
            const std::size_t length =
                state.range(0) == 0
                    ? stepavg::format_shortest(mean, text)
                    : static_cast<std::size_t>(std::to_chars(text, text + sizeof text, mean).ptr - text);
            benchmark::DoNotOptimize(length);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(means.size()));
}
BENCHMARK(shortest_text_stream)->Arg(0)->Arg(1);

// Rows of 20 means written as the CSV form writes its records, the date and the separators
// included: a record's text beside the numbers' own. Items are values written.
void table_record_stream(benchmark::State& state) {
    const std::vector<double> means = table_means();
    constexpr std::size_t columns = 20;
    const stepavg::record_style style = stepavg::style_of(stepavg::result_format::csv, "", false, false);
    std::string collected;
    stepavg::text_output result(collected, std::size_t{1} << 20U);
    const stepavg::row_date date{.year = 1961, .month = 12, .day = 31, .hour = 24};
    for (auto _ : state) {
        for (std::size_t first = 0; first + columns <= means.size(); first += columns) {
            stepavg::write_record(result, style, stepavg::record_period{}, date, columns, style.missing_field,
                                  [&](std::size_t k) {
                                      return stepavg::field_value{true, means[first + k]};
                                  });
        }
        result.discard_pending();
        benchmark::DoNotOptimize(collected);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(means.size() / columns * columns));
}
BENCHMARK(table_record_stream);

// 1 MB of rows of the date and 20 values, read as the averaging reads them: a whole record
// where it can be, else field by field. Argument: 0 the fastest reads, 1 the short forms one by
// one, 2 the general reads alone.
void record_read_stream(benchmark::State& state) {
    constexpr std::string_view row =
        "1961 1 1 1\t-4.3\t1047.99\t0\t26\t16.93\t17.2\t1000.67\t10.7\t73\t16.56\t7.6\t-9999\t0\t61"
        "\t17.86\t-28.1\t1026.27\t0\t48\t18.65\n";
    std::string text;
    while (text.size() < (std::size_t{1} << 20U)) text += row;
    const int fd = ::memfd_create("stepavg-bench", 0);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("no in-memory file");
        return;
    }
    const auto strategy = static_cast<stepavg::read_strategy>(state.range(0));
    constexpr std::array<const char*, 3> names = {"fastest", "short forms", "general only"};
    state.SetLabel(names[static_cast<std::size_t>(state.range(0))]);
    constexpr std::size_t batch_rows = 10;
    stepavg::record_batch batch(4, 20, batch_rows);
    std::array<std::int32_t, 4> dates{};
    std::array<double, 20> values{};
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        stepavg::text_input input(fd, true, stepavg::text_input::default_block_size, strategy);
        double sum = 0.0;
        for (;;) {
            if (input.read_short_records(batch) == 0) {
                bool read = true;
                for (std::int32_t& field : dates)
                    read = read && input.read_integer(field) == stepavg::read_status::stored;
                for (double& value : values) read = read && input.read_number(value) == stepavg::read_status::stored;
                if (!read) break;
                input.discard_line();
                sum += values[0];
            } else {
                sum += batch.numbers_of(0)[0];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(record_read_stream)->DenseRange(0, 2);

// The column sums of blocks of 24 rows of 20 columns, as a day of hourly values: the values of
// tables (one to three decimals, from -50 to 1100, a tenth of them 0), added per column by a
// plain double sum and by exact_sum, then each block's means. Items are values added.
constexpr std::size_t bench_columns = 20;
constexpr std::size_t bench_block_rows = 24;

std::vector<double> table_values(std::size_t rows) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> spread(-50.0, 1100.0);
    std::vector<double> values;
    for (std::size_t index = 0; index < rows * bench_columns; ++index) {
        const double scale = index % 3 == 0 ? 10.0 : (index % 3 == 1 ? 100.0 : 1000.0);
        values.push_back(index % 10 == 0 ? 0.0 : std::round(spread(random) * scale) / scale);
    }
    return values;
}

void plain_block_means(benchmark::State& state) {
    const std::vector<double> values = table_values(bench_block_rows * 64);
    for (auto _ : state) {
        for (std::size_t block = 0; block < values.size(); block += bench_columns * bench_block_rows) {
            std::array<double, bench_columns> sums{};
            for (std::size_t row = 0; row < bench_block_rows; ++row)
                for (std::size_t column = 0; column < bench_columns; ++column)
                    sums[column] += values[block + row * bench_columns + column];
            for (double& sum : sums) sum /= static_cast<double>(bench_block_rows);
            benchmark::DoNotOptimize(sums);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(plain_block_means);

void exact_block_means(benchmark::State& state) {
    const std::vector<double> values = table_values(bench_block_rows * 64);
    for (auto _ : state) {
        for (std::size_t block = 0; block < values.size(); block += bench_columns * bench_block_rows) {
            std::array<stepavg::exact_sum, bench_columns> sums{};
            for (std::size_t row = 0; row < bench_block_rows; ++row)
                for (std::size_t column = 0; column < bench_columns; ++column)
                    sums[column].add(values[block + row * bench_columns + column]);
            std::array<double, bench_columns> means{};
            for (std::size_t column = 0; column < bench_columns; ++column)
                means[column] = sums[column].mean(bench_block_rows);
            benchmark::DoNotOptimize(means);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(exact_block_means);

void exact_adds_only(benchmark::State& state) {
    const std::vector<double> values = table_values(bench_block_rows * 64);
    std::array<stepavg::exact_sum, bench_columns> sums{};
    for (auto _ : state) {
        for (std::size_t index = 0; index < values.size(); index += bench_columns)
            for (std::size_t column = 0; column < bench_columns; ++column) sums[column].add(values[index + column]);
        benchmark::DoNotOptimize(sums);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(exact_adds_only);

// The same blocks added by the kernels of a set, as the averaging adds a block's rows: the plain
// sums, then the exact sums through their windows. Argument: the set's place in
// runnable_kernels(), slowest first.
const stepavg::reading_kernels* kernels_of_argument(benchmark::State& state) {
    const auto sets = stepavg::runnable_kernels();
    const auto place = static_cast<std::size_t>(state.range(0));
    if (place >= sets.size()) {
        state.SkipWithError("the processor cannot run this set");
        return nullptr;
    }
    state.SetLabel(sets[place]->name);
    return sets[place];
}

constexpr stepavg::row_layout bench_block{bench_block_rows, bench_columns, bench_columns};

void kernel_block_means(benchmark::State& state) {
    const stepavg::reading_kernels* kernels = kernels_of_argument(state);
    if (kernels == nullptr) return;
    const std::vector<double> values = table_values(bench_block_rows * 64);
    for (auto _ : state) {
        for (std::size_t block = 0; block < values.size(); block += bench_columns * bench_block_rows) {
            std::array<double, bench_columns> sums{};
            std::array<std::int64_t, bench_columns> counts{};
            kernels->add_rows(values.data() + block, bench_block, sums.data(), counts.data());
            for (std::size_t column = 0; column < bench_columns; ++column)
                sums[column] /= static_cast<double>(counts[column]);
            benchmark::DoNotOptimize(sums);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(kernel_block_means)->DenseRange(0, 2);

void exact_kernel_block_means(benchmark::State& state) {
    const stepavg::reading_kernels* kernels = kernels_of_argument(state);
    if (kernels == nullptr) return;
    const std::vector<double> values = table_values(bench_block_rows * 64);
    std::array<stepavg::exact_sum, bench_columns> sums{};
    for (auto _ : state) {
        for (std::size_t block = 0; block < values.size(); block += bench_columns * bench_block_rows) {
            std::array<std::int64_t, bench_columns> counts{};
            for (stepavg::exact_sum& sum : sums) sum.clear();
            stepavg::add_rows_exactly(std::span(values).subspan(block, bench_columns * bench_block_rows), bench_block,
                                      sums.data(), counts.data(), *kernels);
            std::array<double, bench_columns> means{};
            for (std::size_t column = 0; column < bench_columns; ++column)
                means[column] = sums[column].mean(static_cast<std::uint64_t>(counts[column]));
            benchmark::DoNotOptimize(means);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(exact_kernel_block_means)->DenseRange(0, 2);

// The adds alone, without the means: the kernels of a set into the same sums over and over.
void exact_kernel_adds_only(benchmark::State& state) {
    const stepavg::reading_kernels* kernels = kernels_of_argument(state);
    if (kernels == nullptr) return;
    const std::vector<double> values = table_values(bench_block_rows * 64);
    std::array<stepavg::exact_sum, bench_columns> sums{};
    std::array<std::int64_t, bench_columns> counts{};
    for (auto _ : state) {
        for (std::size_t block = 0; block < values.size(); block += bench_columns * bench_block_rows)
            stepavg::add_rows_exactly(std::span(values).subspan(block, bench_columns * bench_block_rows), bench_block,
                                      sums.data(), counts.data(), *kernels);
        benchmark::DoNotOptimize(sums);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(exact_kernel_adds_only)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
