#pragma once

// The averaging of a table as a run makes it once the layout is known: the header through the
// program's own header writing, then the data rows through the averaging's one entry,
// average_data_rows(), on one thread or on the threads that a plan allows, through a chosen read
// strategy and block size. The differential tests and the fuzz targets compare them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "averaging/averaging.hpp"
#include "averaging/column_accumulator.hpp"
#include "common/file_descriptor.hpp"
#include "reading/text_input.hpp"
#include "run_control/run_layout.hpp"
#include "run_control/run_settings.hpp"
#include "support/scratch_files.hpp"
#include "writing/text_output.hpp"

namespace stepavg::testing {

struct averaging_output {
    std::string result;
    std::string console;
    bool accumulators_made = true;
    // What average_data_rows() told, where it ran.
    averaging_result averaged;
};

// The header and the data rows of `input`, which stands at the in-file's start, with a dot on
// the console for each written block. With `noticed`, the findings of --strict are collected too.
inline averaging_output average_through_the_entry(text_input& input, const input_source& source,
                                                  const run_settings& settings, const averaging_plan& plan,
                                                  findings* noticed) {
    const file_descriptor result_file = scratch_file_with("");
    const file_descriptor console_file = scratch_file_with("");
    averaging_output output;
    {
        text_output result(result_file.get(), 1 << 12);
        text_output console(console_file.get(), 1 << 12);
        const averaging_layout layout = layout_of(settings);
        column_accumulators columns;
        output.accumulators_made = start_accumulators(columns, layout);
        if (noticed != nullptr) input.count_lines();
        write_result_header(input, result, settings, layout);
        const averaging_listeners listeners{[&] { console.write_text("."); }, noticed, {}};
        if (output.accumulators_made)
            output.averaged = average_data_rows(input, source, result, layout, columns, listeners, plan);
    }
    output.result = contents_of(result_file.get());
    output.console = contents_of(console_file.get());
    return output;
}

// On one thread, from a file.
inline averaging_output average_in_memory(std::string_view table, const run_settings& settings, std::size_t block_size,
                                          read_strategy strategy, findings* noticed = nullptr) {
    const file_descriptor input_file = scratch_file_with(table);
    text_input input(input_file.get(), true, block_size, strategy);
    return average_through_the_entry(input, input_source::seekable_file(input_file.get(), table.size()), settings,
                                     {.threads = 1}, noticed);
}

// The same averaging on one thread of the rows of `input_fd`, read as a stream (a pipe), to
// the end of its bytes or to its first read that fails.
inline averaging_output average_stream_on_one_thread(int input_fd, const run_settings& settings) {
    text_input input(input_fd, false);
    return average_through_the_entry(input, input_source::stream_of(input_fd), settings, {.threads = 1}, nullptr);
}

// The same averaging on plan.threads threads: the header copy on one, then the data rows in
// chunks, read from a file at offsets, every thread from the start.
inline averaging_output average_in_memory_in_parallel(std::string_view table, const run_settings& settings,
                                                      averaging_plan plan, findings* noticed = nullptr) {
    plan.bytes_per_thread = 0;
    const file_descriptor input_file = scratch_file_with(table);
    text_input input(input_file.get(), true);
    return average_through_the_entry(input, input_source::seekable_file(input_file.get(), table.size()), settings, plan,
                                     noticed);
}

// The same from `input_fd` read as a stream: its data rows cut into chunks as they come in,
// from the bytes that the header copy read ahead on, its threads as the plan says.
inline averaging_output average_stream_in_parallel(int input_fd, const run_settings& settings,
                                                   const averaging_plan& plan, findings* noticed = nullptr) {
    text_input input(input_fd, false);
    return average_through_the_entry(input, input_source::stream_of(input_fd), settings, plan, noticed);
}

// Through a pipe, with every thread at work from the start.
inline averaging_output average_in_memory_through_a_pipe(std::string_view table, const run_settings& settings,
                                                         averaging_plan plan, findings* noticed = nullptr) {
    plan.bytes_per_thread = 0;
    pipe_with pipe{std::string(table)};
    averaging_output output = average_stream_in_parallel(pipe.read_end.get(), settings, plan, noticed);
    // The writer may have more for a run that ended early (at a byte 0x1A).
    char rest[4096];
    while (platform::read_some(pipe.read_end.get(), rest, sizeof rest) > 0) {
    }
    return output;
}

}  // namespace stepavg::testing
