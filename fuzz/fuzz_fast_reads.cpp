// The averaging of a table read the fastest way (four short tokens at a time where the
// processor allows), the one-by-one short forms, and the general reads alone, in blocks of
// several sizes: all must write the same result and console bytes. The general reads are the
// reference; the fast ways may only be faster.
//
// Input layout:
//   byte 0: the data-column count (modulo 41)
//   byte 1: the interval count (2 to 9)
//   byte 2: the block size of the fast reads (1 to 256 bytes, 0: the program's own)
//   the rest is the table, without header rows.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "common/text_input.hpp"
#include "common/text_output.hpp"
#include "interval_averaging/column_accumulator.hpp"
#include "interval_averaging/interval_averaging.hpp"
#include "interval_averaging/result_writer.hpp"

namespace {

int memory_file_with(std::string_view bytes) {
    const int fd = ::memfd_create("fuzz-fast-reads", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count <= 0) std::abort();
        written += static_cast<std::size_t>(count);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string contents_of(int fd) {
    std::string bytes;
    ::lseek(fd, 0, SEEK_SET);
    char block[4096];
    for (ssize_t count; (count = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(count));
    return bytes;
}

struct run_output {
    std::string result;
    std::string console;
};

run_output average(std::string_view table, const stepavg::run_settings& settings, std::size_t block_size,
                   stepavg::read_strategy strategy) {
    const int input_fd = memory_file_with(table);
    const int result_fd = memory_file_with("");
    const int console_fd = memory_file_with("");
    {
        stepavg::text_input input(input_fd, true, block_size, strategy);
        stepavg::text_output result(result_fd, 1 << 12);
        stepavg::text_output console(console_fd, 1 << 12);
        stepavg::column_accumulators columns;
        if (!columns.start(static_cast<std::size_t>(settings.data_column_count))) std::abort();
        stepavg::average_intervals(input, result, console, settings, columns);
    }
    run_output output{contents_of(result_fd), contents_of(console_fd)};
    ::close(input_fd);
    ::close(result_fd);
    ::close(console_fd);
    return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    stepavg::run_settings settings;
    settings.in_file_name = "table";
    settings.data_column_count = data[0] % 41;
    settings.interval_count = 2 + data[1] % 8;
    settings.header_row_count = 0;
    const std::size_t block_size = data[2] == 0 ? stepavg::text_input::default_block_size : 1 + data[2] % 256u;
    const std::string_view table(reinterpret_cast<const char*>(data + 3), size - 3);

    const run_output reference =
        average(table, settings, stepavg::text_input::default_block_size, stepavg::read_strategy::general_only);
    for (const auto strategy : {stepavg::read_strategy::fastest, stepavg::read_strategy::short_forms}) {
        const run_output fast = average(table, settings, block_size, strategy);
        if (fast.result != reference.result || fast.console != reference.console) std::abort();
    }
    return 0;
}
