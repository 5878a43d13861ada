// The averaging of a table read the fastest way (four short tokens at a time where the
// processor allows), the one-by-one short forms, and the general reads alone, in blocks of
// several sizes: all must write the same result and console bytes, and notice the same
// findings for --strict. The general reads are the reference; the fast ways may only be faster.
//
// Input layout:
//   byte 0: the data-column count (modulo 41)
//   byte 1: the interval count (2 to 9)
//   byte 2: the block size of the fast reads (1 to 256 bytes, 0: the program's own)
//   the rest is the table, without header rows.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/findings.hpp"
#include "reading/text_input.hpp"
#include "run_control/findings_report.hpp"
#include "run_control/run_settings.hpp"
#include "support/averaging_in_memory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    stepavg::run_settings settings;
    settings.in_file_name = "table";
    settings.data_column_count = data[0] % 41;
    settings.interval_count = 2 + data[1] % 8;
    settings.header_row_count = 0;
    const std::size_t block_size = data[2] == 0 ? stepavg::text_input::default_block_size : 1 + data[2] % 256u;
    const std::string_view table(reinterpret_cast<const char*>(data + 3), size - 3);

    using stepavg::testing::average_in_memory;
    stepavg::findings general;
    const auto reference = average_in_memory(table, settings, stepavg::text_input::default_block_size,
                                             stepavg::read_strategy::general_only, &general);
    if (!reference.accumulators_made) std::abort();
    const std::string report = stepavg::findings_report(general, settings.in_file_name);
    for (const auto strategy : {stepavg::read_strategy::fastest, stepavg::read_strategy::short_forms}) {
        stepavg::findings noticed;
        const auto fast = average_in_memory(table, settings, block_size, strategy, &noticed);
        if (fast.result != reference.result || fast.console != reference.console) std::abort();
        if (stepavg::findings_report(noticed, settings.in_file_name) != report) std::abort();
    }
    return 0;
}
