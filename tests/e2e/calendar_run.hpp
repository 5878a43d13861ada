#pragma once

// The runs of the calendar's tests and of the statistics' tests: a table of cases, each the
// whole result and standard output of one run (the test itself in calendar_test.cpp).

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace stepavg_e2e {

// A run on in.txt (a header row "Station", then `rows`), writing out.txt, with `options`
// before the file names and `interval` behind them.
struct calendar_case {
    std::string name;
    friend void PrintTo(const calendar_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> options;
    std::string interval;
    std::string rows;
    std::string what;     // the title's words before " from in.txt : "
    std::string records;  // every record, the closing one included
};

inline std::vector<std::string> arguments(const std::vector<std::string>& options, const std::string& interval) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.txt", "out.txt", interval});
    return args;
}

inline std::size_t line_count(const std::string& text) {
    std::size_t lines = 0;
    for (const char ch : text) lines += ch == '\n' ? 1 : 0;
    return lines;
}

// The columns of the first data row of `rows`: its fields after the four date fields.
inline int columns_of(const std::string& rows) {
    const std::string first = rows.substr(0, rows.find('\n'));
    int fields = 0;
    bool in_field = false;
    for (const char ch : first) {
        const bool blank = ch == ' ' || ch == '\t';
        if (!blank && !in_field) ++fields;
        in_field = !blank;
    }
    return fields - 4;
}

class CalendarRun : public ::testing::TestWithParam<calendar_case> {};

// Two columns over three days: a missing value and -998 in a day of valid ones, a column
// missing for a whole day, and a day missing in both.
inline const std::string statistic_rows = "2001 1 1 1 2 -9999\n"
                                          "2001 1 1 2 -9999 -9999\n"
                                          "2001 1 1 3 5 -9999\n"
                                          "2001 1 2 1 -1 4\n"
                                          "2001 1 2 2 -998 -3.5\n"
                                          "2001 1 3 1 -9999 -9999\n";

}  // namespace stepavg_e2e
