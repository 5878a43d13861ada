// Micro-benchmarks of the two inner loops of stepavg: reading one number (scan_number) and
// writing one mean as "%lg" (format_lg). Each sits beside the standard library's general
// routine doing the same work (std::from_chars, std::snprintf) as a point of comparison.

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "common/lg_format.hpp"
#include "common/number_scan.hpp"

namespace {

// Value fields as tables hold them, then long forms that need the general conversion.
constexpr std::array<std::string_view, 9> number_texts = {
    "-12.3", "1013.25", "0", "25.4", "-9999", "\t-0.75",
    "3.14159265358979323846", "1.7976931348623157e308", "0.000000000000000000012345",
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

}  // namespace

BENCHMARK_MAIN();
