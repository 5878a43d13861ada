#include "run_control/run_sequence.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "averaging/averaging.hpp"
#include "averaging/column_accumulator.hpp"
#include "common/findings.hpp"
#include "common/table_constants.hpp"
#include "layout_detection/data_column_detection.hpp"
#include "layout_detection/header_row_detection.hpp"
#include "platform/console.hpp"
#include "reading/compressed/inflating_stream.hpp"
#include "reading/text_input.hpp"
#include "run_control/argument_findings.hpp"
#include "run_control/argument_rules.hpp"
#include "run_control/command_line.hpp"
#include "run_control/console_messages.hpp"
#include "run_control/exit_codes.hpp"
#include "run_control/findings_report.hpp"
#include "run_control/in_file_and_result.hpp"
#include "run_control/option_table.hpp"
#include "run_control/program_version.hpp"
#include "run_control/run_console.hpp"
#include "run_control/run_layout.hpp"
#include "run_control/run_settings.hpp"
#include "writing/text_output.hpp"

namespace stepavg {

namespace {

namespace messages = console_messages;

constexpr std::size_t result_capacity = std::size_t{1} << 20;
constexpr std::size_t required_arguments = 3;
constexpr std::size_t arguments_with_column_count = 5;

// A count as text, in storage of its own: no memory is asked for, so that it serves the report
// of a lack of memory too.
struct count_text {
    template <std::integral Count>
    explicit count_text(Count count)
        : length(static_cast<std::size_t>(std::to_chars(text, text + sizeof text, count).ptr - text)) {}
    operator std::string_view() const { return {text, length}; }
    operator std::string() const { return std::string(text, length); }

    char text[24];
    std::size_t length;
};

// What the phases of one run share.
struct run_state {
    run_console& console;
    const command_line& line;
    const standard_streams& streams;
    run_settings settings;
    // The first option that the run refuses, before any file is opened.
    std::optional<refused_argument> refused;
    // With --strict, and in a run that asks for anything new: what the run passes over in
    // silence.
    std::optional<findings> noticed;
    // Without --strict those findings are warnings, and the run ends as it would without them.
    bool warnings = false;

    findings* findings_noticed() { return noticed ? &*noticed : nullptr; }
};

// An error: its message on the console and, with --strict, the system's reason for it.
int report_error(run_state& run, std::string_view before, std::string_view name, std::string_view after, int exit_code,
                 int error_number = 0) {
    run.console.error(before);
    run.console.error(name);
    run.console.error(after);
    if (run.settings.strict && error_number != 0) run.console.diagnostic(system_reason_line(name, error_number));
    return exit_code;
}

int report_out_of_memory(run_state& run) {
    run.console.error(messages::not_enough_memory);
    run.console.error(count_text(run.settings.data_column_count));
    run.console.error(messages::data_columns);
    run.console.error("\n");
    return exit_codes::out_of_memory;
}

// A lack of memory for something else than the columns: what could not be had, then the in-file.
int report_out_of_memory_for(run_state& run, std::string_view what) {
    run.console.error(what);
    run.console.error(run.settings.in_file_name);
    run.console.error("\n");
    return exit_codes::out_of_memory;
}

// A block whose values for a median or a percentile went beyond their bound: the block by the
// date of its last row, and the columns that hold their values.
int report_block_values_beyond_bound(run_state& run, const averaging_layout& layout, const row_date& block) {
    static_assert(most_block_value_bytes % (std::size_t{1} << 20) == 0, "told in whole MiB");
    const kept_quantities kept = kept_for(layout.rules, layout.column_count(), true);
    std::string columns;
    for (std::size_t k = 0; k < kept.values.size(); ++k) {
        if (!kept.values[k]) continue;
        std::size_t last = k;
        while (last + 1 < kept.values.size() && kept.values[last + 1]) ++last;
        if (!columns.empty()) columns.append(", ");
        columns.append(std::to_string(k + 1));
        if (last > k) columns.append("-").append(std::to_string(last + 1));
        k = last;
    }
    run.console.error(messages::not_enough_memory_for_block_values);
    run.console.error(std::to_string(block.year) + " " + std::to_string(block.month) + " " + std::to_string(block.day) +
                      " " + std::to_string(block.hour));
    run.console.error(messages::block_values_bound);
    run.console.error(count_text(most_block_value_bytes >> 20));
    run.console.error(messages::block_values_columns);
    run.console.error(columns);
    run.console.error(")\n");
    return exit_codes::out_of_memory;
}

// An input that cannot seek whose first data row did not come within the bytes kept for its
// rewind: nothing is averaged.
int report_too_much_before_the_data_rows(run_state& run) {
    static_assert(block_reader::most_kept_for_rewind % (std::size_t{1} << 20) == 0, "told in whole MiB");
    run.console.error(messages::no_data_row_within);
    run.console.error(count_text(block_reader::most_kept_for_rewind >> 20));
    run.console.error(messages::no_data_row_within_end);
    run.console.error(run.settings.in_file_name);
    run.console.error(messages::no_data_row_within_tail);
    return exit_codes::too_few_arguments_or_no_data_row;
}

// Settles the data-column count, from the command line or from the first data row, and prints
// the columns line with the text that the detection left (nothing when the count was given).
void settle_data_columns(run_state& run, const std::string& first_data_row, std::int64_t first_data_line) {
    run_settings& settings = run.settings;
    std::string text_left;
    settings.data_column_count_given = run.line.positional.size() == arguments_with_column_count;
    if (settings.data_column_count_given) {
        settings.data_column_count = count_argument(run.line.positional[4]);
    } else {
        data_column_layout layout = detect_data_columns(first_data_row);
        if (run.noticed) note_column_count_doubts(layout, first_data_row, first_data_line, *run.noticed);
        settings.data_column_count = layout.count;
        text_left = std::move(layout.text_left);
    }
    run.console.status(count_text(settings.data_column_count));
    run.console.status(messages::columns);
    run.console.status(text_left);
    run.console.status("\n");
}

// A --stat or --min-valid that names a column beyond the table's: nothing is averaged.
int report_column_beyond_the_table(run_state& run, std::uint64_t column) {
    run.console.error(messages::column_beyond_the_table);
    run.console.error(count_text(column));
    run.console.error(messages::column_beyond_the_table_end);
    run.console.error(count_text(run.settings.data_column_count));
    run.console.error(messages::column_beyond_the_table_tail);
    return exit_codes::too_few_arguments_or_no_data_row;
}

// A run that cannot vouch for its result leaves it empty, as every early end does.
int fail_with_empty_result(run_state& run, result_file& result_target, std::string_view before, std::string_view name,
                           int error_number) {
    empty_result_file(result_target);
    return report_error(run, before, name, "\n", exit_codes::file_error, error_number);
}

// A BGZF in-file without its end-of-file block may have been cut at a block boundary, which no
// fault of its own shows: the rows behind the cut are missing from the result. That is said in
// every run, the model's own too, where it is the one warning: a finding with --strict, a warning
// otherwise.
void note_bgzf_end_block_missing(run_state& run) {
    if (!run.noticed) {
        run.noticed.emplace();
        run.warnings = true;
    }
    if (!run.noticed->noted(finding_kind::bgzf_end_block_missing))
        run.noticed->note(finding_kind::bgzf_end_block_missing, [](finding&) {});
}

// An in-file read through the inflating threads: the rest inflated without being read, and the
// threads waited for. An inflating that failed is the run's read error: reported with its
// reason and where, in every run (a damaged file is what a user must learn of at once), the
// result emptied; nothing otherwise.
[[nodiscard]] std::optional<int> inflating_failure(run_state& run, result_file& result_target,
                                                   inflating_stream* inflating) {
    if (inflating == nullptr) return std::nullopt;
    const inflating_outcome& outcome = inflating->finish();
    if (outcome.bgzf_end_block_missing) note_bgzf_end_block_missing(run);
    if (!outcome.failed()) return std::nullopt;
    empty_result_file(result_target);
    if (outcome.error.ends_with(inflate_errors::no_memory))
        return report_out_of_memory_for(run, messages::not_enough_memory_for_inflating);
    const std::string_view name = run.settings.in_file_name;
    if (outcome.read_error_number != 0)
        return report_error(run, messages::error_reading, name, "\n", exit_codes::file_error,
                            outcome.read_error_number);
    report_error(run, messages::error_reading, name, "\n", exit_codes::file_error);
    run.console.diagnostic(reason_line(
        name, std::string(outcome.error).append(messages::at_compressed_byte).append(count_text(outcome.offset))));
    return exit_codes::file_error;
}

// The reads of the in-file: a regular file from its start, a stream from its first byte,
// those read to tell its format among them.
block_reader blocks_of(const input_file& in_file) {
    return block_reader::from_start(in_file.source, {in_file.first_bytes, in_file.ended_in_first_bytes});
}

// From the opened files on: layout detection, header copy, averaging, and the closing report.
// An in-file read through `inflating` (or nullptr) is an error when its inflating failed.
int average_table(run_state& run, input_file& in_file, result_file& result_target, inflating_stream* inflating) {
    run_settings& settings = run.settings;
    text_input input(blocks_of(in_file));
    findings* const noticed = run.findings_noticed();
    if (noticed != nullptr) input.count_lines();
    std::string first_data_row;
    first_data_row.reserve(line_buffer_size);
    const header_rows headers = detect_header_rows(input, settings.header_row_count, first_data_row, noticed);
    if (input.kept_too_much()) return report_too_much_before_the_data_rows(run);
    // A compressed in-file that ended before its first data row may have ended for its damage.
    if (input.read_error() || !headers.data_row_found) {
        if (const std::optional<int> failed = inflating_failure(run, result_target, inflating)) return *failed;
    }
    if (input.read_error())
        return report_error(run, messages::error_reading, settings.in_file_name, "\n", exit_codes::file_error,
                            input.read_error_number());
    if (!headers.data_row_found) {
        run.console.error(messages::no_data_row);
        return exit_codes::too_few_arguments_or_no_data_row;
    }
    settings.header_row_count = headers.count;
    if (settings.header_row_count == 0) run.console.status(messages::no_header_rows);
    settle_data_columns(run, first_data_row, headers.first_data_line);

    const std::size_t column_count =
        settings.data_column_count > 0 ? static_cast<std::size_t>(settings.data_column_count) : 0;
    if (const std::uint64_t named = settings.columns.highest_column(); named > column_count) {
        empty_result_file(result_target);
        return report_column_beyond_the_table(run, named);
    }
    const averaging_layout layout = layout_of(settings);
    column_accumulators columns;
    if (!start_accumulators(columns, layout)) return report_out_of_memory(run);
    if (!input.rewind())
        return report_error(run, messages::error_reading, settings.in_file_name, "\n", exit_codes::file_error,
                            input.read_error_number());

    text_output result(result_target.descriptor.get(), result_capacity);
    write_result_header(input, result, settings, layout);
    // A compressed in-file is inflated to its end before the records of the end are written:
    // a cut or damaged one must not end with records that look complete, on a pipe too.
    const averaging_listeners listeners{[&] { run.console.status(messages::progress_dot); }, noticed,
                                        [&] { return inflating == nullptr || !inflating->finish().failed(); }};
    const averaging_result averaged =
        average_data_rows(input, in_file.source, result, layout, columns, listeners, {run.settings.threads});
    if (averaged.outcome != averaging_outcome::completed) {
        result.discard_pending();
        empty_result_file(result_target);
        if (averaged.outcome == averaging_outcome::out_of_memory) return report_out_of_memory(run);
        if (averaged.outcome == averaging_outcome::block_values_beyond_bound)
            return report_block_values_beyond_bound(run, layout, *columns.block_beyond_bound());
        return report_out_of_memory_for(run, messages::not_enough_memory_for_rows);
    }
    // The ready line is a promise that the whole result reached the file: a write that failed,
    // now or when the file is closed (a full disk), is reported instead.
    const bool written = result.flush();
    if (const std::optional<int> failed = inflating_failure(run, result_target, inflating)) {
        result.discard_pending();
        return *failed;
    }
    in_file.descriptor.close();
    if (averaged.read_failed)
        return fail_with_empty_result(run, result_target, messages::error_reading, settings.in_file_name,
                                      averaged.read_error_number);
    if (!written)
        return fail_with_empty_result(run, result_target, messages::error_writing, settings.out_file_name,
                                      result.error_number());
    if (!close_result_file(result_target))
        return report_error(run, messages::error_writing, settings.out_file_name, "\n", exit_codes::file_error,
                            result_target.error_number);
    run.console.status(messages::ready);
    return exit_codes::success;
}

// A command line that cannot be followed: what is wrong with it, then the usage text, before
// any file is opened.
int reject_command_line(run_state& run, std::string_view what, std::string_view argument) {
    run.console.error(what);
    run.console.error(argument);
    run.console.error("\n");
    run.console.error(messages::usage);
    run.console.error(messages::try_help);
    return exit_codes::too_few_arguments_or_no_data_row;
}

// The averaging of the opened files, a compressed in-file through the threads that inflate it
// (`format` none: the in-file read as it is).
int average_opened_files(run_state& run, input_file& input, result_file& result, compressed_format format) {
    if (format == compressed_format::none) return average_table(run, input, result, nullptr);
    inflating_stream inflating;
    input_file inflated;
    inflated.identity = input.identity;
    // A compressed regular file inflates to more than its size, as a rule.
    inflated.source = input_source::made_here(inflating, input.source.size);
    errno = 0;
    if (!inflating.start(format, std::move(input.descriptor), input.first_bytes,
                         made_stream_thread_limit(run.settings.threads))) {
        empty_result_file(result);
        return report_error(run, messages::error_reading, run.settings.in_file_name, "\n", exit_codes::file_error,
                            errno != 0 ? errno : EAGAIN);
    }
    return average_table(run, inflated, result, &inflating);
}

// From the opened files on: the interval check, the averaging. `first_read_error`: the read
// of the in-file's first bytes failed.
int average_into(run_state& run, input_file& input, result_file& result, compressed_format format,
                 int first_read_error) {
    run_settings& settings = run.settings;
    const auto& arguments = run.line.positional;
    settings.calendar = calendar_word(arguments[2]);
    const auto average = [&] {
        if (first_read_error != 0)
            return report_error(run, messages::error_reading, settings.in_file_name, "\n", exit_codes::file_error,
                                first_read_error);
        return average_opened_files(run, input, result, format);
    };
    if (settings.calendar) return average();
    const interval_count_reading interval_count = read_interval_count(arguments[2]);
    settings.interval_count = interval_count.count;
    if (run.noticed) note_interval_count_doubts(arguments[2], interval_count, *run.noticed);
    if (settings.interval_count < 2) {
        run.console.error(messages::interval_count_too_small);
        return exit_codes::success;
    }
    return average();
}

// The run from the banner on: the arguments, the files, the interval check, the averaging.
int run_with_console(run_state& run) {
    run.console.status(messages::banner);
    const auto& arguments = run.line.positional;
    if (!run.line.unknown_option.empty())
        return reject_command_line(run, messages::unknown_option, run.line.unknown_option);
    if (run.refused) return reject_command_line(run, run.refused->what, run.refused->argument);
    if (arguments.size() < required_arguments) {
        run.console.error(messages::usage);
        return exit_codes::too_few_arguments_or_no_data_row;
    }
    if (run.noticed && arguments.size() > arguments_with_column_count) {
        run.noticed->note(finding_kind::extra_arguments,
                          [&](finding& entry) { entry.number = static_cast<std::int64_t>(arguments.size()); });
    }
    if (run.noticed) note_names_like_options(run.line, *run.noticed);

    run_settings& settings = run.settings;
    settings.header_row_count = arguments.size() >= 4 ? count_argument(arguments[3]) : -1;
    settings.in_file_name = arguments[0];
    input_file input = open_input_file(settings.in_file_name, run.streams.input);
    if (!input.opened())
        return report_error(run, messages::error_opening, settings.in_file_name, "\n", exit_codes::file_error,
                            input.error_number);
    // A compressed in-file that this build cannot read is refused before the out-file is touched.
    compressed_format format = compressed_format::none;
    int first_read_error = 0;
    if (settings.decompress) {
        const format_reading reading = read_compressed_format(input);
        // A read that failed is reported where the first read of the table is, once the
        // out-file is open, as the run without a compressed form has always done.
        first_read_error = reading.error_number;
        format = reading.format;
        if (format != compressed_format::none && make_inflater(format) == nullptr) {
            run.console.error(messages::built_without);
            run.console.error(format_name(format));
            run.console.error(messages::built_without_end);
            return exit_codes::file_error;
        }
    }

    settings.out_file_name = arguments[1];
    result_file result = open_result_file(settings.out_file_name, input, run.streams.output);
    if (result.status == result_file_status::is_the_in_file)
        return report_error(run, messages::error_opening, settings.out_file_name,
                            std::string(messages::it_is_the_in_file) + "\n", exit_codes::file_error);
    if (result.status == result_file_status::failed)
        return report_error(run, messages::error_opening, settings.out_file_name, "\n", exit_codes::file_error,
                            result.error_number);

    int exit_code = exit_codes::out_of_memory;
    try {
        exit_code = average_into(run, input, result, format, first_read_error);
    } catch (const std::bad_alloc&) {
        // The large buffers say what could not be had where they are asked for; what is left
        // (a header row, the text kept for a rewind, the result's buffer) is the reading's.
        empty_result_file(result);
        exit_code = report_out_of_memory_for(run, messages::not_enough_memory_for_reading);
    }
    // Only the close makes the result what the run leaves: every other end leaves it empty.
    if (result.in_progress) empty_result_file(result);
    return exit_code;
}

// The findings close the run. With --strict, a run that would have ended well ends with their
// own exit code; as warnings they leave it as it is.
int end_run(run_state& run, int exit_code) {
    if (!run.noticed || !run.noticed->any()) return exit_code;
    run.console.diagnostic(findings_report(*run.noticed, run.settings.in_file_name, run.warnings));
    if (run.warnings) return exit_code;
    return exit_code == exit_codes::success ? exit_codes::strict_findings : exit_code;
}

// Whether the command line asks for anything beyond the model's own averaging: blocks by the
// calendar, a statistic, a valid minimum, a table for other tools. Such a run says what it
// passed over, as warnings; the model's own run stays silent, as the model's format intends.
bool asks_for_anything_new(const command_line& line, const run_settings& settings) {
    const bool calendar = line.positional.size() >= required_arguments && calendar_word(line.positional[2]);
    return calendar || line.has("--stat") || line.has("--min-valid") || settings.format != result_format::legacy;
}

int print_and_end(int fd, std::string_view text) {
    text_output out(fd, text.size() + 64);
    out.write_text(text);
    return out.flush() ? exit_codes::success : exit_codes::file_error;
}

int run_stepavg_unguarded(std::span<const char* const> arguments, const standard_streams& streams) {
    const command_line line = parse_command_line(arguments);
    run_settings settings;
    std::optional<refused_argument> refused = read_options(line.given, settings);
    if (line.unknown_option.empty() && settings.help) return print_and_end(streams.output, messages::help);
    if (line.unknown_option.empty() && settings.version)
        return print_and_end(streams.output,
                             std::string(messages::version_prefix) + std::string(program_version()) + "\n");

    // With the result on standard output, the console texts make way for it.
    const bool result_on_standard_output = line.positional.size() >= 2 && line.positional[1] == standard_stream_name;
    const int console_fd = result_on_standard_output ? streams.error : streams.output;
    run_console console({console_fd, streams.error, platform::is_console(console_fd), settings.quiet});
    const bool strict = settings.strict;
    const bool anything_new = asks_for_anything_new(line, settings);
    run_state run{console, line, streams, std::move(settings), std::move(refused), std::nullopt};
    if (strict || anything_new) run.noticed.emplace();
    run.warnings = !strict && run.noticed.has_value();
    return end_run(run, run_with_console(run));
}

}  // namespace

int run_stepavg(std::span<const char* const> arguments, const standard_streams& streams) {
    try {
        return run_stepavg_unguarded(arguments, streams);
    } catch (const std::bad_alloc&) {
        // Before the files are open (the arguments, the console): nothing to empty. The
        // message takes a few bytes, which a lack of megabytes as a rule still leaves.
        try {
            static_cast<void>(print_and_end(streams.error, messages::not_enough_memory_at_all));
        } catch (const std::bad_alloc&) {
        }
        return exit_codes::out_of_memory;
    }
}

}  // namespace stepavg
