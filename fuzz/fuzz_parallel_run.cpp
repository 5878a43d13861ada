// The averaging on several threads, in chunks of a few bytes, against the averaging on one
// thread: the same result and console bytes for any table, and with --strict the same findings.
//
// Input layout:
//   byte 0: the data-column count (modulo 9)
//   byte 1: the interval count (2 to 17); its upper four bits: the blocks and what their
//           records show (0 to 3: blocks of rows and means, as ever; see block_modes)
//   byte 2: the chunk size (1 to 64 bytes)
//   byte 3: the thread count (2 to 5); its bit 7 set: no guesses of the rows before a chunk;
//           its bit 6 set: the table comes through a pipe; its bit 5 set: with --strict
//           (for blocks of rows)
//   the rest is the table, without header rows.

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "averaging/averaging_plan.hpp"
#include "common/findings.hpp"
#include "run_control/column_options.hpp"
#include "run_control/findings_report.hpp"
#include "run_control/run_settings.hpp"
#include "support/averaging_in_memory.hpp"

namespace {

// Blocks by the calendar and the statistics of the columns, chosen by the upper bits of byte 1.
struct block_mode {
    std::optional<stepavg::block_period> calendar;
    int year_start;
    std::vector<std::string_view> statistics;
    std::vector<std::string_view> minimums;
};
const block_mode block_modes[] = {
    {stepavg::block_period::day, 1, {}, {}},
    {stepavg::block_period::month, 1, {}, {}},
    {stepavg::block_period::year, 1, {}, {}},
    {stepavg::block_period::year, 10, {"sum"}, {}},
    {stepavg::block_period::day, 1, {"sum"}, {"75%"}},
    {stepavg::block_period::month, 1, {"max=1", "min=2", "count=3"}, {"2"}},
    {std::nullopt, 1, {"sum=1-2", "max=3-8"}, {"50%"}},
    {stepavg::block_period::day, 1, {"min"}, {"33.3333%=1", "3=2"}},
};
constexpr unsigned modes_of_rows = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    stepavg::run_settings settings;
    settings.in_file_name = "table";
    settings.data_column_count = data[0] % 9;
    settings.interval_count = 2 + data[1] % 16;
    settings.header_row_count = 0;
    if (const unsigned mode = data[1] >> 4; mode >= modes_of_rows) {
        const block_mode& chosen = block_modes[(mode - modes_of_rows) % std::size(block_modes)];
        settings.calendar = chosen.calendar;
        settings.year_start = chosen.year_start;
        if (stepavg::read_column_options(chosen.statistics, chosen.minimums, settings.columns)) std::abort();
        // Columns that the choices name lie within the table's.
        if (settings.columns.highest_column() > static_cast<std::uint64_t>(settings.data_column_count))
            settings.columns = {};
    }
    const stepavg::averaging_plan plan{2u + data[3] % 4u, 1u + data[2] % 64u, (data[3] & 0x80u) == 0};
    const std::string_view table(reinterpret_cast<const char*>(data + 4), size - 4);

    const bool strict = (data[3] & 0x20u) != 0;

    using namespace stepavg::testing;
    stepavg::findings one_thread_findings;
    stepavg::findings threads_findings;
    const auto one_thread = average_in_memory(table, settings, stepavg::text_input::default_block_size,
                                              stepavg::read_strategy::fastest, strict ? &one_thread_findings : nullptr);
    stepavg::findings* const noticed = strict ? &threads_findings : nullptr;
    const auto threads = (data[3] & 0x40u) != 0 ? average_in_memory_through_a_pipe(table, settings, plan, noticed)
                                                : average_in_memory_in_parallel(table, settings, plan, noticed);
    if (threads.result != one_thread.result || threads.console != one_thread.console) std::abort();
    if (stepavg::findings_report(threads_findings, "table") != stepavg::findings_report(one_thread_findings, "table"))
        std::abort();
    return 0;
}
