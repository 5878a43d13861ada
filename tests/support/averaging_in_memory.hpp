#pragma once

// The averaging of a table held in memory, as a run makes it once the layout is known (the
// header copy, then the records), through a chosen read strategy and block size. The
// differential test and the fuzz target of the fast reads compare the strategies with it.

#include <cstddef>
#include <string>
#include <string_view>

#include "averaging/averaging.hpp"
#include "averaging/block_description.hpp"
#include "averaging/block_records.hpp"
#include "averaging/column_accumulator.hpp"
#include "averaging/one_thread_averaging.hpp"
#include "averaging/parallel/parallel_averaging.hpp"
#include "common/file_descriptor.hpp"
#include "reading/text_input.hpp"
#include "run_control/run_layout.hpp"
#include "run_control/run_settings.hpp"
#include "support/scratch_files.hpp"
#include "writing/result_header.hpp"
#include "writing/text_output.hpp"

namespace stepavg::testing {

// The header rows as a run writes them: copied behind the title, or a table's header line.
inline void write_header(text_input& input, text_output& result, const run_settings& settings) {
    const averaging_layout layout = layout_of(settings);
    if (layout.style.is_table()) {
        write_table_header(result, layout, skip_header_rows(input, settings.header_row_count));
        return;
    }
    copy_header_rows(input, result, settings.header_row_count,
                     {settings.interval_count, settings.in_file_name, describe_blocks(layout)});
}

struct averaging_output {
    std::string result;
    std::string console;
    bool accumulators_made = true;
};

// With `noticed`, the findings of --strict are collected too.
inline averaging_output average_in_memory(std::string_view table, const run_settings& settings, std::size_t block_size,
                                          read_strategy strategy, findings* noticed = nullptr) {
    const file_descriptor input_file = scratch_file_with(table);
    const file_descriptor result_file = scratch_file_with("");
    const file_descriptor console_file = scratch_file_with("");
    averaging_output output;
    {
        text_input input(input_file.get(), true, block_size, strategy);
        text_output result(result_file.get(), 1 << 12);
        text_output console(console_file.get(), 1 << 12);
        column_accumulators columns;
        output.accumulators_made = columns.start(static_cast<std::size_t>(settings.data_column_count),
                                                 layout_of(settings).rules.need_extremes());
        if (noticed != nullptr) input.count_lines();
        write_header(input, result, settings);
        const averaging_listeners listeners{[&] { console.write_text("."); }, noticed, {}};
        averaging_layout layout = layout_of(settings);
        settle_table_step(input, layout, noticed);
        if (output.accumulators_made) average_on_one_thread(input, result, layout, columns, listeners);
    }
    output.result = contents_of(result_file.get());
    output.console = contents_of(console_file.get());
    return output;
}

// The same averaging on one thread of the rows of `input_fd`, read as a stream (a pipe), to
// the end of its bytes or to its first read that fails.
inline averaging_output average_stream_on_one_thread(int input_fd, const run_settings& settings) {
    const file_descriptor result_file = scratch_file_with("");
    const file_descriptor console_file = scratch_file_with("");
    averaging_output output;
    {
        text_input input(input_fd, false);
        text_output result(result_file.get(), 1 << 12);
        text_output console(console_file.get(), 1 << 12);
        column_accumulators columns;
        output.accumulators_made = columns.start(static_cast<std::size_t>(settings.data_column_count),
                                                 layout_of(settings).rules.need_extremes());
        write_header(input, result, settings);
        const averaging_listeners listeners{[&] { console.write_text("."); }, nullptr, {}};
        averaging_layout layout = layout_of(settings);
        settle_table_step(input, layout, nullptr);
        if (output.accumulators_made) average_on_one_thread(input, result, layout, columns, listeners);
    }
    output.result = contents_of(result_file.get());
    output.console = contents_of(console_file.get());
    return output;
}

// The same averaging on several threads: the header copy on one, then the data rows in chunks,
// read from a file at offsets or, `through_a_pipe`, cut from the stream as it comes in, from the
// bytes that the header copy read ahead on. With `noticed`, the findings of --strict too.
inline averaging_output average_rows_in_parallel(int input_fd, bool through_a_pipe, const run_settings& settings,
                                                 const averaging_plan& plan, findings* noticed = nullptr) {
    const file_descriptor result_file = scratch_file_with("");
    const file_descriptor console_file = scratch_file_with("");
    averaging_output output;
    {
        text_input input(input_fd, !through_a_pipe);
        text_output result(result_file.get(), 1 << 12);
        text_output console(console_file.get(), 1 << 12);
        column_accumulators columns;
        output.accumulators_made = columns.start(static_cast<std::size_t>(settings.data_column_count),
                                                 layout_of(settings).rules.need_extremes());
        if (noticed != nullptr) input.count_lines();
        write_header(input, result, settings);
        const averaging_listeners listeners{[&] { console.write_text("."); }, noticed, {}};
        averaging_layout layout = layout_of(settings);
        settle_table_step(input, layout, noticed);
        parallel_input rows{input_fd, input.offset_of_cursor(), through_a_pipe, {}, false, 1};
        if (noticed != nullptr) rows.first_line = input.line_of_cursor();
        if (through_a_pipe) {
            rows.read_already = input.bytes_ahead();
            rows.stream_goes_on = !input.source_ended();
        }
        if (output.accumulators_made) average_intervals_in_parallel(rows, result, layout, columns, listeners, plan);
    }
    output.result = contents_of(result_file.get());
    output.console = contents_of(console_file.get());
    return output;
}

inline averaging_output average_in_memory_in_parallel(std::string_view table, const run_settings& settings,
                                                      const averaging_plan& plan, findings* noticed = nullptr) {
    const file_descriptor input_file = scratch_file_with(table);
    return average_rows_in_parallel(input_file.get(), false, settings, plan, noticed);
}

// Through a pipe, with every thread at work from the start.
inline averaging_output average_in_memory_through_a_pipe(std::string_view table, const run_settings& settings,
                                                         averaging_plan plan, findings* noticed = nullptr) {
    plan.bytes_per_thread = 0;
    pipe_with pipe{std::string(table)};
    averaging_output output = average_rows_in_parallel(pipe.read_end.get(), true, settings, plan, noticed);
    // The writer may have more for a run that ended early (at a byte 0x1A).
    char rest[4096];
    while (platform::read_some(pipe.read_end.get(), rest, sizeof rest) > 0) {
    }
    return output;
}

}  // namespace stepavg::testing
