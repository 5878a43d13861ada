// Support for the hostile-input tests: the fixed console texts, a checked
// run under the hostile time bound, and the checks of big results and of
// runs on any input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace stepavg_hostile {

inline const std::string banner = "averaging data in Hydrova-input or -output files over <n> intervals\r\n";
inline const std::string no_data_row =
    "no valid row found for analyzing columns (the first row which is beginning with a number)\r\n";
inline const std::string zero_headrows = "0 headrows..\r\n\r\n";
inline const std::string ready = "\r\nready..\r\n";

inline std::string columns_line(long long count, const std::string& rest = "") {
    return std::to_string(count) + " columns " + rest + "\r\n";
}

using stepavg_test::run_options;
using stepavg_test::run_result;
using stepavg_test::temp_dir;

// The time bound of a hostile run.
inline run_options hostile_options() {
    run_options options;
    options.timeout = std::chrono::milliseconds(20000);
    return options;
}

// Under a launcher (an emulator) the child process is the launcher's, whose
// own memory is not the program's: the peak of a run that does next to nothing
// (the usage text) is taken as the launcher's part. 0 for this build's binary.
inline long launcher_memory_kib() {
    if (!stepavg_test::program_runs_under_a_launcher()) {
        return 0;
    }
    static const long kib = [] {
        const temp_dir dir;
        return stepavg_test::run_stepavg(dir.path(), {}).peak_rss_kib;
    }();
    return kib;
}

// Runs the binary in `dir`; every run must end by itself, in time, and write
// nothing to standard error. The peak memory is the program's alone.
inline run_result checked_run(const temp_dir& dir, const std::vector<std::string>& args,
                              const run_options& limits = hostile_options()) {
    run_result result = stepavg_test::run_stepavg(dir.path(), args, limits);
    result.peak_rss_kib -= launcher_memory_kib();
    EXPECT_FALSE(result.timed_out) << "the run did not end within " << limits.timeout.count() << " ms";
    EXPECT_EQ(result.err, "");
    // Shown in the XML report, to see how far the memory bounds are.
    ::testing::Test::RecordProperty("peak_rss_kib", std::to_string(result.peak_rss_kib));
    return result;
}

inline constexpr long small_memory_kib = 64 * 1024;

// True when every LF in `bytes` is preceded by a CR.
inline ::testing::AssertionResult every_lf_after_cr(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            return ::testing::AssertionFailure() << "bare LF at byte " << i << " of " << bytes.size();
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) {
            return parts;
        }
        from = at + 1;
    }
}

// True when the file holds `head`, then `unit` `count` times, then `tail`;
// compared in chunks, so that big results never sit whole in memory.
inline ::testing::AssertionResult file_is_repeated(const temp_dir& dir, const std::string& name,
                                                   const std::string& head, const std::string& unit, std::size_t count,
                                                   const std::string& tail) {
    const std::uintmax_t expected_size = head.size() + unit.size() * count + tail.size();
    const std::uintmax_t actual_size = dir.size(name);
    if (actual_size != expected_size) {
        return ::testing::AssertionFailure()
               << name << " holds " << actual_size << " bytes, expected " << expected_size << "; it ends with "
               << ::testing::PrintToString(
                      dir.read_range(name, actual_size - std::min<std::uintmax_t>(actual_size, 60), 60));
    }
    std::ifstream file(dir / name, std::ios::binary);
    std::string piece;
    const auto expect_next = [&](const std::string& wanted, std::uintmax_t offset) {
        piece.resize(wanted.size());
        file.read(piece.data(), static_cast<std::streamsize>(wanted.size()));
        if (piece != wanted) {
            return ::testing::AssertionFailure() << name << " differs in the " << wanted.size() << " bytes from offset "
                                                 << offset << ": " << ::testing::PrintToString(piece.substr(0, 80))
                                                 << " in place of " << ::testing::PrintToString(wanted.substr(0, 80));
        }
        return ::testing::AssertionSuccess();
    };
    if (auto ok = expect_next(head, 0); !ok) {
        return ok;
    }
    const std::size_t per_chunk = std::max<std::size_t>(1, (1U << 20) / std::max<std::size_t>(1, unit.size()));
    std::string chunk;
    for (std::size_t i = 0; i < per_chunk; ++i) {
        chunk += unit;
    }
    std::uintmax_t offset = head.size();
    std::size_t left = count;
    while (left > 0) {
        const std::size_t units = std::min(left, per_chunk);
        if (auto ok = expect_next(units == per_chunk ? chunk : chunk.substr(0, units * unit.size()), offset); !ok) {
            return ok;
        }
        offset += units * unit.size();
        left -= units;
    }
    return expect_next(tail, offset);
}

// What every run on any input must show, whatever the input held: either the
// no-data-row end, or a normal end whose console text and result agree. With
// `header_rows_given_as_0`, every line of the result must be a record, and
// their number must match the dots.
inline void expect_consistent_run(const run_result& run, const std::string& result, bool header_rows_given_as_0) {
    EXPECT_TRUE(every_lf_after_cr(run.out)) << "on standard output";
    EXPECT_TRUE(every_lf_after_cr(result)) << "in the result file";
    if (run.exit_code == 1) {
        EXPECT_EQ(run.out, banner + no_data_row);
        EXPECT_EQ(result, "");
        return;
    }
    ASSERT_EQ(run.exit_code, 0) << run.out;
    ASSERT_EQ(run.out.substr(0, banner.size()), banner);
    ASSERT_GE(run.out.size(), banner.size() + ready.size());
    ASSERT_EQ(run.out.substr(run.out.size() - ready.size()), ready);
    std::string body = run.out.substr(banner.size(), run.out.size() - banner.size() - ready.size());
    if (header_rows_given_as_0) {
        ASSERT_EQ(body.substr(0, zero_headrows.size()), zero_headrows);
    }
    if (body.compare(0, zero_headrows.size(), zero_headrows) == 0) {
        body.erase(0, zero_headrows.size());
    }
    // The columns line, then the dots.
    std::size_t digits = body[0] == '-' ? 1 : 0;
    while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') {
        ++digits;
    }
    ASSERT_GT(digits, 0U) << ::testing::PrintToString(body.substr(0, 80));
    ASSERT_EQ(body.compare(digits, 9, " columns "), 0) << ::testing::PrintToString(body.substr(0, 80));
    const long columns = std::stol(body.substr(0, digits));
    std::size_t dots = 0;
    while (dots < body.size() && body[body.size() - 1 - dots] == '.') {
        ++dots;
    }
    ASSERT_GE(body.size(), dots + 1);
    ASSERT_EQ(body[body.size() - 1 - dots], '\n') << "the dots follow the columns line";
    const std::size_t fields_per_record = 4 + static_cast<std::size_t>(std::max(0L, columns));

    // The closing record: 0 0 0 0 and one field per column, last.
    ASSERT_GE(result.size(), 2U);
    ASSERT_EQ(result.substr(result.size() - 2), "\r\n");
    const std::size_t line_start = result.rfind("\r\n", result.size() - 3);
    const std::string last_line =
        result.substr(line_start == std::string::npos ? 0 : line_start + 2,
                      result.size() - 2 - (line_start == std::string::npos ? 0 : line_start + 2));
    const std::vector<std::string> last_fields = split(last_line, '\t');
    ASSERT_GE(last_fields.size(), fields_per_record) << ::testing::PrintToString(last_line.substr(0, 80));
    const std::size_t first = last_fields.size() - fields_per_record;
    // A header row without its line end may stand in front of the first 0.
    const std::string& first_zero = last_fields[first];
    EXPECT_TRUE(first_zero.size() >= 1 && first_zero.back() == '0' &&
                (first_zero.size() == 1 || !header_rows_given_as_0))
        << ::testing::PrintToString(last_line.substr(0, 80));
    EXPECT_EQ(last_fields[first + 1], "0");
    EXPECT_EQ(last_fields[first + 2], "0");
    EXPECT_EQ(last_fields[first + 3], "0");
    for (std::size_t k = first + 4; k < last_fields.size(); ++k) {
        EXPECT_FALSE(last_fields[k].empty()) << "field " << k << " of the closing record";
    }
    if (!header_rows_given_as_0) {
        return;
    }
    std::vector<std::string> lines = split(result.substr(0, result.size() - 2), '\n');
    EXPECT_EQ(lines.size(), dots + 1) << "one record per dot, then the closing record";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (i + 1 < lines.size()) {
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
        }
        const std::vector<std::string> fields = split(line, '\t');
        ASSERT_EQ(fields.size(), fields_per_record) << "record " << i << ": " << ::testing::PrintToString(line);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::string& field = fields[k];
            const bool plausible =
                !field.empty() &&
                field.find_first_not_of(k < 4 ? "-0123456789" : "-+.0123456789e#INF") == std::string::npos;
            EXPECT_TRUE(plausible) << "record " << i << ", field " << k << ": " << ::testing::PrintToString(field);
        }
    }
}

// Expands each entry of a table into a readable test name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

}  // namespace stepavg_hostile
