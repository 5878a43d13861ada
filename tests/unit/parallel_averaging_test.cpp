// The averaging on several threads against the one-thread averaging, on tables with every
// irregularity that makes a chunk's guess fail or that --strict reports, in chunks so small
// that every seam between them is met, from a file and through a pipe: the result and the dots
// must be the same bytes, and with --strict the findings the same report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "averaging/averaging.hpp"
#include "averaging/averaging_plan.hpp"
#include "common/file_descriptor.hpp"
#include "common/findings.hpp"
#include "run_control/column_options.hpp"
#include "run_control/findings_report.hpp"
#include "run_control/run_layout.hpp"
#include "run_control/run_settings.hpp"
#include "support/averaging_in_memory.hpp"
#include "support/random_tables.hpp"
#include "support/scratch_files.hpp"
#include "writing/result_header.hpp"

namespace {

using stepavg::averaging_plan;
using stepavg::testing::average_in_memory;
using stepavg::testing::average_in_memory_in_parallel;
using stepavg::testing::average_in_memory_through_a_pipe;

// Regular hourly rows with, now and then, one of the things that the reads of one thread must
// take over: a short row, a long row, a blank line, a text that is no number, 0x1A, a rest of
// line longer than one line read, a date spread over two lines; or one of the things that
// --strict reports: a row dated 0 0 0 0, a row missing or doubled, a value too large for a
// double, a last row cut off.
std::string mostly_regular_table(std::mt19937_64& random, int rows, int columns, double oddity) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> odd_kind(0, 12);
    static const std::string long_rest = std::string(2500, ' ').append("7");
    std::string text = "Station\nyear month day hour values\n";
    const auto values_of = [&](int row, int values) {
        std::string written;
        for (int k = 0; k < values; ++k) {
            written += k % 2 == 0 ? " " : "\t";
            written += std::to_string((row * 7 + k * 3) % 1000 - 300);
            written += '.';
            written += std::to_string((row + k) % 100);
        }
        return written;
    };
    for (int row = 0; row < rows; ++row) {
        const int kind = chance(random) < oddity ? odd_kind(random) : -1;
        if (kind == 9) text += "0 0 0 0" + values_of(row, columns) + "\n";
        if (kind == 10) continue;
        std::string date = "2001 1 ";
        date += std::to_string(1 + row / 24);
        date += ' ';
        date += std::to_string(1 + row % 24);
        text += date;
        int values = columns;
        std::string_view after;
        switch (kind) {
        case 0: values = std::max(0, columns - 1); break;
        case 1: after = " 99 # more"; break;
        case 2: after = "\n\n  \n"; break;
        case 3:
            after = " NA";
            values = 0;
            break;
        case 4: after = "\x1a"; break;
        case 5: after = long_rest; break;
        case 6: text += "\n"; break;
        case 7: after = "\r"; break;
        case 8: after = " 1e5 -9999 1.5e-3"; break;
        case 11: text += values_of(row, columns) + "\n" + date; break;
        case 12: text += row % 2 == 0 ? " 1e999" : " -1e999"; break;
        default: break;
        }
        text += values_of(row, values);
        text += after;
        text += chance(random) < 0.5 ? "\n" : "\r\n";
    }
    const double end = chance(random);
    if (end < 0.3) text.pop_back();
    else if (end < 0.4) text += "2001 2 1 1";
    return text;
}

std::string findings_text(const stepavg::findings& noticed) { return stepavg::findings_report(noticed, "table.txt"); }

// With the findings collected, they are those of one thread too.
void expect_same_as_one_thread(const std::string& table, const stepavg::run_settings& settings,
                               const std::string& where) {
    stepavg::findings reference_findings;
    const auto reference = average_in_memory(table, settings, stepavg::text_input::default_block_size,
                                             stepavg::read_strategy::fastest, &reference_findings);
    const std::string reference_report = findings_text(reference_findings);
    for (unsigned threads : {2U, 3U, 5U}) {
        for (std::size_t chunk_bytes :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{997}, std::size_t{256} << 10}) {
            for (const bool strict : {false, true}) {
                // Blocks summed while read for guessed rows before them, and blocks of rows kept.
                for (const bool guessing : {true, false}) {
                    stepavg::findings noticed;
                    const auto parallel = average_in_memory_in_parallel(
                        table, settings, averaging_plan{threads, chunk_bytes, guessing}, strict ? &noticed : nullptr);
                    std::string case_name = where;
                    case_name += ", threads ";
                    case_name += std::to_string(threads);
                    case_name += ", chunks of ";
                    case_name += std::to_string(chunk_bytes);
                    case_name += guessing ? ", guessing" : ", rows kept";
                    case_name += strict ? ", strict" : "";
                    ASSERT_EQ(parallel.result, reference.result) << case_name;
                    ASSERT_EQ(parallel.console, reference.console) << case_name;
                    if (strict) {
                        ASSERT_EQ(findings_text(noticed), reference_report) << case_name;
                    }
                }
                stepavg::findings noticed;
                const auto piped = average_in_memory_through_a_pipe(
                    table, settings, averaging_plan{threads, chunk_bytes}, strict ? &noticed : nullptr);
                const std::string case_name = where + ", through a pipe, threads " + std::to_string(threads) +
                                              ", chunks of " + std::to_string(chunk_bytes) + (strict ? ", strict" : "");
                ASSERT_EQ(piped.result, reference.result) << case_name;
                ASSERT_EQ(piped.console, reference.console) << case_name;
                if (strict) {
                    ASSERT_EQ(findings_text(noticed), reference_report) << case_name;
                }
            }
        }
    }
}

TEST(ParallelAveraging, GivesTheBytesOfOneThreadOnMostlyRegularTables) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        std::mt19937_64 random(seed);
        const int columns = static_cast<int>(seed % 5);
        stepavg::run_settings settings;
        settings.in_file_name = "table.txt";
        settings.interval_count = static_cast<std::int32_t>(2 + seed % 30);
        settings.header_row_count = 2;
        settings.data_column_count = columns;
        const double oddity = seed % 3 == 0 ? 0.0 : 0.002 * static_cast<double>(seed % 7);
        const std::string table = mostly_regular_table(random, 30 + static_cast<int>(seed * 13 % 150), columns, oddity);
        expect_same_as_one_thread(table, settings, std::string("seed ").append(std::to_string(seed)));
    }
}

TEST(ParallelAveraging, GivesTheBytesOfOneThreadOnIrregularTables) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        stepavg::testing::table_maker maker(seed);
        const int columns = static_cast<int>(seed % 7);
        stepavg::run_settings settings;
        settings.in_file_name = "table.txt";
        settings.interval_count = static_cast<std::int32_t>(2 + seed % 4);
        settings.header_row_count = static_cast<int>(seed % 3);
        settings.data_column_count = columns;
        const std::string table = maker.table(settings.header_row_count, 50 + static_cast<int>(seed % 200), columns);
        expect_same_as_one_thread(table, settings, std::string("seed ").append(std::to_string(seed)));
    }
}

// Rows whose dates run through days, months and years at a pace that makes every kind of
// calendar block change within a few hundred rows: mostly one step, now and then a gap, a
// doubled row or a date that goes back; values now and then missing, all of a row at times.
std::string calendar_table(std::mt19937_64& random, int rows, int columns, int hours_per_step) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::string text = "Station\nyear month day hour values\n";
    int year = 1999;
    int month = 11;
    int day = 27;
    int hour = 1;
    for (int row = 0; row < rows; ++row) {
        text +=
            std::to_string(year) + ' ' + std::to_string(month) + ' ' + std::to_string(day) + ' ' + std::to_string(hour);
        const bool all_missing = chance(random) < 0.05;
        for (int k = 0; k < columns; ++k) {
            text += ' ';
            if (all_missing || chance(random) < 0.1) text += "-9999";
            else text += std::to_string((row * 7 + k * 3) % 100 - 30) + "." + std::to_string((row + k) % 10);
        }
        text += '\n';
        const double turn = chance(random);
        if (turn < 0.02) continue;  // the next row doubles this one's date
        if (turn < 0.04) {          // back by a day
            day = std::max(1, day - 1);
            continue;
        }
        hour += turn < 0.08 ? 30 : hours_per_step;  // a gap now and then
        while (hour > 24) {
            hour -= 24;
            if (++day > 28 + (month % 3)) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    ++year;
                }
            }
        }
    }
    return text;
}

// Blocks by the calendar and by rows, with every statistic, several in a column, and both kinds
// of valid minimum, in the model's form and as tables: the threads give the bytes of one thread.
TEST(ParallelAveraging, GivesTheBytesOfOneThreadInEveryBlockMode) {
    using stepavg::block_period;
    const struct {
        std::optional<block_period> calendar;
        int year_start;
        std::vector<std::string_view> statistics;
        std::vector<std::string_view> minimums;
        stepavg::result_format format = stepavg::result_format::legacy;
    } modes[] = {
        {block_period::day, 1, {}, {}},
        {block_period::month, 1, {"sum"}, {"3"}},
        {block_period::year, 10, {"min=1", "max=2", "count=3"}, {}},
        {block_period::day, 1, {"sum=2-3"}, {"75%"}, stepavg::result_format::csv},
        {block_period::month, 1, {"max"}, {"0.5%=1", "40%=2-4"}},
        {std::nullopt, 1, {"min=2", "sum=1"}, {"50%"}, stepavg::result_format::tsv},
        {block_period::day, 1, {"std=1", "median=2", "p2.5=3", "first=4"}, {}},
        {std::nullopt, 1, {"last", "p90=2-3"}, {"2"}},
        {block_period::month,
         1,
         {"mean,std,median,p90,first,last,sum,min,max,count", "p0,p100,count=2"},
         {"40%=3"},
         stepavg::result_format::csv},
        {block_period::year, 10, {"median,mean", "std,last=2"}, {}, stepavg::result_format::tsv},
    };
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        for (const auto& mode : modes) {
            std::mt19937_64 random(seed);
            const int columns = 1 + static_cast<int>(seed % 4);
            stepavg::run_settings settings;
            settings.in_file_name = "table.txt";
            settings.interval_count = static_cast<std::int32_t>(2 + seed % 5);
            settings.header_row_count = 2;
            settings.data_column_count = columns;
            settings.calendar = mode.calendar;
            settings.year_start = mode.year_start;
            settings.format = mode.format;
            settings.closing_row = mode.format == stepavg::result_format::csv;
            ASSERT_FALSE(stepavg::read_column_options(mode.statistics, mode.minimums, settings.columns));
            const int hours_per_step = seed % 3 == 0 ? 24 : seed % 3 == 1 ? 1 : 5;
            const std::string table =
                calendar_table(random, 120 + static_cast<int>(seed * 17 % 200), columns, hours_per_step);
            expect_same_as_one_thread(table, settings, std::string("seed ").append(std::to_string(seed)));
        }
    }
}

// Many chunks in flight on several threads at once, for the thread checker's eyes above all.
TEST(ParallelAveraging, GivesTheBytesOfOneThreadWithManyChunksInFlight) {
    std::mt19937_64 random(2026);
    stepavg::run_settings settings;
    settings.in_file_name = "table.txt";
    settings.interval_count = 24;
    settings.header_row_count = 2;
    settings.data_column_count = 3;
    const std::string table = mostly_regular_table(random, 3000, 3, 0.0005);
    const auto reference =
        average_in_memory(table, settings, stepavg::text_input::default_block_size, stepavg::read_strategy::fastest);
    for (const averaging_plan plan : {averaging_plan{4, 61}, averaging_plan{8, 1000}, averaging_plan{3, 4096}}) {
        const auto parallel = average_in_memory_in_parallel(table, settings, plan);
        ASSERT_EQ(parallel.result, reference.result) << plan.threads << " threads, chunks of " << plan.chunk_bytes;
        ASSERT_EQ(parallel.console, reference.console);
        const auto piped = average_in_memory_through_a_pipe(table, settings, plan);
        ASSERT_EQ(piped.result, reference.result) << plan.threads << " threads through a pipe";
        ASSERT_EQ(piped.console, reference.console);
    }
}

// The threads of a run: as many as the data bytes pay for, of a file and of a stream that the
// header copy read whole ahead alike (so that the tests' small tables, through a pipe too, meet
// the threads that they ask for); all that the plan allows for a stream that goes on, whose
// threads then grow with its bytes; one for rows too wide to be read whole.
TEST(ParallelAveraging, ThreadsAreThoseThatTheDataBytesPayFor) {
    enum class source_kind { file, stream_read_ahead, stream_going_on };
    const std::string header = "Station\n";
    std::string table = header;
    for (int row = 0; row < 5; ++row) table += "2001 1 1 1 1.5\n";  // 75 data bytes
    const struct {
        const char* name;
        source_kind kind;
        unsigned threads;
        std::uint64_t bytes_per_thread;
        std::int32_t columns;
        unsigned expected;
    } cases[] = {
        {"file, every thread from the start", source_kind::file, 4, 0, 1, 4},
        {"file, too small for a second thread", source_kind::file, 4, averaging_plan{}.bytes_per_thread, 1, 1},
        {"file, two threads paid", source_kind::file, 8, 30, 1, 2},
        {"file, as many as allowed", source_kind::file, 3, 10, 1, 3},
        {"file, one thread allowed", source_kind::file, 1, 0, 1, 1},
        {"file, rows too wide to read whole", source_kind::file, 4, 0,
         static_cast<std::int32_t>(stepavg::whole_row_column_limit) + 1, 1},
        {"stream read ahead, every thread from the start", source_kind::stream_read_ahead, 4, 0, 1, 4},
        {"stream read ahead, two threads paid", source_kind::stream_read_ahead, 8, 30, 1, 2},
        {"stream read ahead, too small", source_kind::stream_read_ahead, 4, averaging_plan{}.bytes_per_thread, 1, 1},
        {"stream going on", source_kind::stream_going_on, 4, averaging_plan{}.bytes_per_thread, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stepavg::run_settings settings;
        settings.interval_count = 2;
        settings.data_column_count = c.columns;
        const stepavg::averaging_plan plan{.threads = c.threads, .bytes_per_thread = c.bytes_per_thread};
        const bool from_file = c.kind == source_kind::file;
        const stepavg::file_descriptor file = stepavg::testing::scratch_file_with(table);
        stepavg::testing::pipe_ends pipe = stepavg::testing::new_pipe();
        ASSERT_TRUE(pipe.write_end.is_open());
        ASSERT_TRUE(stepavg::testing::write_all(pipe.write_end.get(), table));
        if (c.kind == source_kind::stream_read_ahead) pipe.write_end = stepavg::file_descriptor();
        const int fd = from_file ? file.get() : pipe.read_end.get();
        stepavg::text_input input(fd, from_file);
        stepavg::skip_header_rows(input, 1);
        if (c.kind == source_kind::stream_read_ahead) input.bytes_ahead_holding(1000, std::size_t{1} << 20);
        const auto source = stepavg::input_source::opened(fd, from_file, table.size());
        EXPECT_EQ(stepavg::averaging_threads(input, source, stepavg::layout_of(settings), plan), c.expected);
    }
}

// Without --threads: every processor reads up to eight of them; beyond, one is the writing
// thread's; never more than the useful most, never none.
TEST(ParallelAveraging, DefaultThreadsLeaveTheWriterAProcessorBeyondEight) {
    const struct {
        unsigned processors;
        unsigned threads;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {8, 8}, {9, 8}, {15, 14}, {17, 16}, {64, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(averaging_plan::default_threads_for(c.processors), c.threads) << c.processors << " processors";
}

// A stream made here (a compressed in-file) is read and inflated on the threads asked for, but
// never more than its own cap, which the inflating stream takes as it is given.
TEST(ParallelAveraging, MadeStreamsTakeTheThreadsAskedForUpToTheirCap) {
    constexpr unsigned cap = averaging_plan::most_threads_reading_a_made_stream;
    for (const unsigned asked : {1U, 3U, cap, cap + 1, 64U})
        EXPECT_EQ(stepavg::made_stream_thread_limit(asked), std::min(asked, cap)) << asked << " asked";
    EXPECT_LE(stepavg::made_stream_thread_limit(0), cap);
    EXPECT_GE(stepavg::made_stream_thread_limit(0), 1U);
}

}  // namespace
