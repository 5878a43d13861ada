// Writes a deterministic, realistic hourly table for benchmarking stepavg.
//
//   generate_table OUT-FILE SIZE COLUMNS
//
// SIZE is a byte count with an optional suffix K, M or G (powers of 1000: 100M, 1G), or a
// row count with the suffix r (8760r). The table has three header rows of free text, then
// rows "year month day hour v1 ... vN" for consecutive hours 1..24 of consecutive days from
// 1 January 1961 on, LF line ends. The date fields are separated by blanks, the values by
// tabs. Each column follows a random walk of one kind of quantity (temperature with one
// decimal, pressure with two, precipitation that is mostly 0, humidity as integers, wind
// with two decimals); about 1% of the values are -9999. The random source is splitmix64
// with a fixed seed and all arithmetic is on integers, so the bytes are the same on every
// machine. With a byte count, rows are written until the file reaches at least that size.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct splitmix64 {
    std::uint64_t state;

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31U);
    }
};

constexpr std::uint64_t fixed_seed = 0x5eed5eed20240001ULL;

enum class quantity { temperature, pressure, precipitation, humidity, wind };

// One column: a value in units of 10^-decimals, walking inside [low, high].
struct column_walk {
    quantity kind;
    int decimals;
    std::int64_t low;
    std::int64_t high;
    std::int64_t max_step;
    std::int64_t current;
};

column_walk make_column(std::size_t index, splitmix64& random) {
    column_walk c{};
    c.kind = static_cast<quantity>(index % 5U);
    switch (c.kind) {
    case quantity::temperature:
        c.decimals = 1;
        c.low = -400;
        c.high = 450;
        c.max_step = 15;
        break;
    case quantity::pressure:
        c.decimals = 2;
        c.low = 95000;
        c.high = 105000;
        c.max_step = 40;
        break;
    case quantity::precipitation:
        c.decimals = 1;
        c.low = 0;
        c.high = 254;
        c.max_step = 0;
        break;
    case quantity::humidity:
        c.decimals = 0;
        c.low = 5;
        c.high = 100;
        c.max_step = 3;
        break;
    case quantity::wind:
        c.decimals = 2;
        c.low = 0;
        c.high = 3000;
        c.max_step = 60;
        break;
    }
    const auto span = static_cast<std::uint64_t>(c.high - c.low + 1);
    c.current = c.low + static_cast<std::int64_t>(random.next() % span);
    return c;
}

// Appends the decimal text of an unsigned value, returns the new end.
char* put_unsigned(char* out, std::uint64_t v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(v % 10U));
        v /= 10U;
    } while (v != 0U);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// Appends value * 10^-decimals with exactly `decimals` fraction digits ("-0.5", "1013.25").
char* put_fixed(char* out, std::int64_t value, int decimals) {
    if (value < 0) *out++ = '-';
    std::uint64_t magnitude = value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    if (decimals == 0) return put_unsigned(out, magnitude);
    std::uint64_t scale = decimals == 1 ? 10U : 100U;
    out = put_unsigned(out, magnitude / scale);
    *out++ = '.';
    std::uint64_t fraction = magnitude % scale;
    if (decimals == 2) *out++ = static_cast<char>('0' + static_cast<int>(fraction / 10U));
    *out++ = static_cast<char>('0' + static_cast<int>(fraction % 10U));
    return out;
}

char* put_value(char* out, column_walk& c, splitmix64& random) {
    const std::uint64_t r = random.next();
    if (r % 100U == 0U) {
        std::memcpy(out, "-9999", 5);
        return out + 5;
    }
    const std::uint64_t step_bits = r >> 8U;
    if (c.kind == quantity::precipitation) {
        // Dry most hours; a wet hour has 0.1 to 25.4, small amounts more often.
        if ((step_bits & 0xFFU) >= 40U) {
            *out++ = '0';
            return out;
        }
        std::uint64_t amount = 1U + ((step_bits >> 8U) % 254U);
        if (((step_bits >> 20U) & 3U) != 0U) amount = 1U + amount % 30U;
        return put_fixed(out, static_cast<std::int64_t>(amount), 1);
    }
    const auto width = static_cast<std::uint64_t>(2 * c.max_step + 1);
    c.current += static_cast<std::int64_t>(step_bits % width) - c.max_step;
    if (c.current < c.low) c.current = 2 * c.low - c.current;
    if (c.current > c.high) c.current = 2 * c.high - c.current;
    return put_fixed(out, c.current, c.decimals);
}

struct calendar {
    int year = 1961;
    int month = 1;
    int day = 1;
    int hour = 1;

    static int days_in_month(int y, int m) {
        static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
        return days[m - 1];
    }

    void advance() {
        if (++hour <= 24) return;
        hour = 1;
        if (++day <= days_in_month(year, month)) return;
        day = 1;
        if (++month <= 12) return;
        month = 1;
        ++year;
    }
};

bool parse_count(std::string_view text, std::uint64_t& bytes, std::uint64_t& rows) {
    bytes = 0;
    rows = 0;
    if (text.empty()) return false;
    std::uint64_t multiplier = 1;
    bool is_rows = false;
    switch (text.back()) {
    case 'k':
    case 'K': multiplier = 1000ULL; break;
    case 'm':
    case 'M': multiplier = 1000ULL * 1000ULL; break;
    case 'g':
    case 'G': multiplier = 1000ULL * 1000ULL * 1000ULL; break;
    case 'r':
    case 'R': is_rows = true; break;
    default: break;
    }
    if (multiplier != 1 || is_rows) text.remove_suffix(1);
    if (text.empty() || text.size() > 15) return false;
    std::uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10U + static_cast<std::uint64_t>(ch - '0');
    }
    if (value == 0) return false;
    (is_rows ? rows : bytes) = value * multiplier;
    return true;
}

int usage() {
    std::fputs("usage: generate_table OUT-FILE SIZE COLUMNS\n"
               "  SIZE: bytes with optional suffix K, M, G (powers of 1000), or rows with suffix r\n"
               "  COLUMNS: number of value columns after the four date fields (0 to 100000)\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    std::uint64_t target_bytes = 0;
    std::uint64_t target_rows = 0;
    if (!parse_count(argv[2], target_bytes, target_rows)) return usage();
    char* end = nullptr;
    errno = 0;
    const unsigned long column_arg = std::strtoul(argv[3], &end, 10);
    if (errno != 0 || end == argv[3] || *end != '\0' || column_arg > 100000UL || argv[3][0] == '-') return usage();
    const auto columns = static_cast<std::size_t>(column_arg);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "generate_table: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }

    splitmix64 random{fixed_seed};
    std::vector<column_walk> walks;
    walks.reserve(columns);
    for (std::size_t k = 0; k < columns; ++k) walks.push_back(make_column(k, random));

    // Header rows: free text that does not begin with a number, each well below 1999 characters.
    std::string header = "Hourly station data, synthetic table for stepavg benchmarks\n";
    header += "Columns: year month day hour, then " + std::to_string(columns) +
              " values cycling through temperature, pressure, precipitation, humidity, wind\n";
    header += "Units: degC hPa mm percent m/s; missing values are written -9999\n";

    // One row needs at most 4 date fields of 11 characters plus 8 per value and a line end.
    const std::size_t row_capacity = 64 + 8 * columns;
    const std::size_t buffer_size = std::max<std::size_t>(std::size_t{8} << 20U, 4 * row_capacity);
    std::vector<char> buffer(buffer_size);
    char* const begin = buffer.data();
    char* const flush_mark = begin + buffer_size - row_capacity;
    std::memcpy(begin, header.data(), header.size());
    char* p = begin + header.size();

    std::uint64_t written = 0;
    std::uint64_t rows = 0;
    calendar date;
    bool failed = false;
    while (true) {
        const std::uint64_t size_so_far = written + static_cast<std::uint64_t>(p - begin);
        if (target_rows != 0 ? rows >= target_rows : size_so_far >= target_bytes) break;
        p = put_unsigned(p, static_cast<std::uint64_t>(date.year));
        *p++ = ' ';
        p = put_unsigned(p, static_cast<std::uint64_t>(date.month));
        *p++ = ' ';
        p = put_unsigned(p, static_cast<std::uint64_t>(date.day));
        *p++ = ' ';
        p = put_unsigned(p, static_cast<std::uint64_t>(date.hour));
        for (column_walk& c : walks) {
            *p++ = '\t';
            p = put_value(p, c, random);
        }
        *p++ = '\n';
        ++rows;
        date.advance();
        if (p >= flush_mark) {
            const auto length = static_cast<std::size_t>(p - begin);
            if (std::fwrite(begin, 1, length, out) != length) {
                failed = true;
                break;
            }
            written += length;
            p = begin;
        }
    }
    const auto rest = static_cast<std::size_t>(p - begin);
    if (!failed && std::fwrite(begin, 1, rest, out) != rest) failed = true;
    if (std::fclose(out) != 0) failed = true;
    if (failed) {
        std::fprintf(stderr, "generate_table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
