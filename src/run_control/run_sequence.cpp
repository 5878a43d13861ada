#include "run_control/run_sequence.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "common/text_input.hpp"
#include "common/text_output.hpp"
#include "interval_averaging/column_accumulator.hpp"
#include "interval_averaging/interval_averaging.hpp"
#include "interval_averaging/result_writer.hpp"
#include "layout_detection/data_column_detection.hpp"
#include "layout_detection/header_row_detection.hpp"
#include "run_control/argument_rules.hpp"
#include "run_control/console_messages.hpp"
#include "run_control/exit_codes.hpp"
#include "run_control/file_opening.hpp"
#include "platform/console.hpp"
#include "platform/file_io.hpp"

namespace stepavg {

namespace {

namespace messages = console_messages;

constexpr std::size_t console_capacity = 4096;
constexpr std::size_t result_capacity = std::size_t{1} << 20;
constexpr std::size_t required_arguments = 3;
constexpr std::size_t arguments_with_column_count = 5;

void write_count(text_output& console, std::int32_t count) {
    char text[12];
    const char* const end = std::to_chars(text, text + sizeof text, count).ptr;
    console.write_text(std::string_view(text, static_cast<std::size_t>(end - text)));
}

int report(text_output& console, std::string_view before, std::string_view name, std::string_view after,
           int exit_code) {
    console.write_text(before);
    console.write_text(name);
    console.write_text(after);
    return exit_code;
}

int report_out_of_memory(text_output& console, std::int32_t column_count) {
    console.write_text(messages::not_enough_memory);
    write_count(console, column_count);
    console.write_text(messages::data_columns);
    console.write_text("\n");
    return exit_codes::out_of_memory;
}

// A run that could not finish leaves its result empty, as every early end does.
void empty_result_file(result_file& result_target) {
    if (!platform::cut_to_empty(result_target.descriptor.get())) {
        // Not a regular file (a pipe, a device): what went out cannot be called back.
    }
}

// Settles the data-column count, from the command line or from the first data row, and prints
// the columns line with the text that the detection left (nothing when the count was given).
void settle_data_columns(text_output& console, std::span<const char* const> arguments, run_settings& settings,
                         const std::string& first_data_row) {
    std::string text_left;
    settings.data_column_count_given = arguments.size() == arguments_with_column_count;
    if (settings.data_column_count_given) {
        settings.data_column_count = count_argument(arguments[4]);
    } else {
        data_column_layout layout = detect_data_columns(first_data_row);
        settings.data_column_count = layout.count;
        text_left = std::move(layout.text_left);
    }
    write_count(console, settings.data_column_count);
    console.write_text(messages::columns);
    console.write_text(text_left);
    console.write_text("\n");
}

// From the opened files on: layout detection, header copy, averaging, and the closing report.
int average_table(text_output& console, std::span<const char* const> arguments, run_settings& settings,
                  input_file& input_source, result_file& result_target) {
    text_input input(input_source.descriptor.get(), input_source.seekable);
    std::string first_data_row;
    first_data_row.reserve(2000);
    const bool data_row_found = detect_header_rows(input, settings, first_data_row);
    if (input.read_error())
        return report(console, messages::error_reading, settings.in_file_name, "\n", exit_codes::file_error);
    if (!data_row_found) {
        console.write_text(messages::no_data_row);
        return exit_codes::too_few_arguments_or_no_data_row;
    }
    if (settings.header_row_count == 0) console.write_text(messages::no_header_rows);
    settle_data_columns(console, arguments, settings, first_data_row);

    column_accumulators columns;
    const std::size_t column_count =
        settings.data_column_count > 0 ? static_cast<std::size_t>(settings.data_column_count) : 0;
    if (!columns.start(column_count)) return report_out_of_memory(console, settings.data_column_count);
    if (!input.rewind())
        return report(console, messages::error_reading, settings.in_file_name, "\n", exit_codes::file_error);

    text_output result(result_target.descriptor.get(), result_capacity);
    copy_header_rows(input, result, settings);
    if (average_intervals(input, result, console, settings, columns) == averaging_outcome::out_of_memory) {
        result.discard_pending();
        empty_result_file(result_target);
        return report_out_of_memory(console, settings.data_column_count);
    }
    // The ready line is a promise that the whole result reached the file: a write that failed,
    // now or when the file is closed (a full disk), is reported instead.
    const bool written = result.flush();
    input_source.descriptor.close();
    const bool closed = result_target.descriptor.close();
    if (input.read_error())
        return report(console, messages::error_reading, settings.in_file_name, "\n", exit_codes::file_error);
    if (!written || !closed)
        return report(console, messages::error_writing, settings.out_file_name, "\n", exit_codes::file_error);
    console.write_text(messages::ready);
    return exit_codes::success;
}

}  // namespace

int run_stepavg(std::span<const char* const> arguments, int console_fd) {
    text_output console(console_fd, console_capacity, platform::is_console(console_fd));
    console.write_text(messages::banner);
    if (arguments.size() < required_arguments) {
        console.write_text(messages::usage);
        return exit_codes::too_few_arguments_or_no_data_row;
    }

    run_settings settings;
    settings.header_row_count = arguments.size() >= 4 ? count_argument(arguments[3]) : -1;
    settings.in_file_name = arguments[0];
    std::optional<input_file> input = open_input_file(settings.in_file_name);
    if (!input) return report(console, messages::error_opening, settings.in_file_name, "\n", exit_codes::file_error);

    settings.out_file_name = arguments[1];
    result_file result = open_result_file(settings.out_file_name, *input);
    if (result.status == result_file_status::is_the_in_file)
        return report(console, messages::error_opening, settings.out_file_name,
                      std::string(messages::it_is_the_in_file) + "\n", exit_codes::file_error);
    if (result.status == result_file_status::failed)
        return report(console, messages::error_opening, settings.out_file_name, "\n", exit_codes::file_error);

    settings.interval_count = interval_count_argument(arguments[2]);
    if (settings.interval_count < 2) {
        console.write_text(messages::interval_count_too_small);
        return exit_codes::success;
    }
    return average_table(console, arguments, settings, *input, result);
}

}  // namespace stepavg
