#include "run_control/file_opening.hpp"

#include <cerrno>

#include "platform/file_io.hpp"
#include "platform/process_signals.hpp"

namespace stepavg {

namespace {

int error_or(int fallback) { return errno != 0 ? errno : fallback; }

// The result is whole or empty: nothing of an earlier run is left in it to be cut off.
void no_more_written_over(result_file& result) {
    if (result.written_over) platform::cut_result_on_interrupt(-1);
    result.written_over = false;
}

// What the system says of a file just opened; nothing when it could not be opened or asked.
std::optional<platform::file_status> status_if_open(const file_descriptor& descriptor) {
    return descriptor.is_open() ? platform::status_of(descriptor.get()) : std::nullopt;
}

}  // namespace

input_file open_input_file(const std::string& name, int standard_input) {
    input_file input;
    errno = 0;
    const int fd =
        name == standard_stream_name ? platform::open_copy_of(standard_input) : platform::open_for_reading(name);
    input.descriptor = file_descriptor(fd);
    const std::optional<platform::file_status> status = status_if_open(input.descriptor);
    if (!status) {
        input.error_number = error_or(EBADF);
        return input;
    }
    if (status->kind == platform::file_kind::directory) {
        input.error_number = EISDIR;
        return input;
    }
    input.seekable = status->seekable_from_start;
    input.identity = status->identity;
    input.size = status->size;
    return input;
}

format_reading read_compressed_format(input_file& input) {
    char first[magic_number_length];
    std::size_t got = 0;
    // A pipe may give its first bytes in more than one read.
    while (got < sizeof first) {
        errno = 0;
        const std::ptrdiff_t count = platform::read_some(input.descriptor.get(), first + got, sizeof first - got);
        if (count < 0) return {compressed_format::none, error_or(EIO)};
        if (count == 0) {
            input.ended_in_first_bytes = true;
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    const compressed_format format = format_of(std::span<const char>(first, got));
    if (input.seekable) {
        input.ended_in_first_bytes = false;
        errno = 0;
        if (!platform::seek_to_start(input.descriptor.get())) return {format, error_or(EIO)};
    } else {
        input.first_bytes.assign(first, got);
    }
    return {format, 0};
}

result_file open_result_file(const std::string& name, const input_file& input, int standard_output) {
    result_file result;
    result.is_standard_output = name == standard_stream_name;
    errno = 0;
    // Opened without cutting it first: only once it is known not to be the in-file may it be emptied.
    const int fd =
        result.is_standard_output ? platform::open_copy_of(standard_output) : platform::open_for_writing(name);
    result.descriptor = file_descriptor(fd);
    const std::optional<platform::file_status> status = status_if_open(result.descriptor);
    if (!status) {
        result.error_number = error_or(EBADF);
        return result;
    }
    // Standard output is compared only as a regular file: a terminal or a pipe may well be
    // the one that standard input comes from.
    const bool regular = status->kind == platform::file_kind::regular;
    const bool comparable = !result.is_standard_output || regular;
    if (comparable && status->identity && status->identity == input.identity) {
        result.status = result_file_status::is_the_in_file;
        return result;
    }
    result.written_over = !result.is_standard_output && regular;
    if (result.written_over) platform::cut_result_on_interrupt(result.descriptor.get());
    result.status = result_file_status::opened;
    return result;
}

void empty_result_file(result_file& result) {
    if (result.is_standard_output || !result.descriptor.is_open()) return;
    // At its start first: an interrupt that cuts where the writing stands leaves it empty too.
    if (!platform::seek_to_start(result.descriptor.get()) || !platform::cut_to_empty(result.descriptor.get())) {
        // Not a regular file (a pipe, a device): what went out cannot be called back.
    }
    no_more_written_over(result);
}

bool close_result_file(result_file& result) {
    // The bytes of an earlier run behind the result go.
    if (result.written_over && !platform::cut_behind_position(result.descriptor.get())) {
        result.error_number = error_or(EIO);
        empty_result_file(result);
        return false;
    }
    no_more_written_over(result);
    // The close may be the first to report a failed write; a second descriptor of the same
    // file stays open to empty it then.
    file_descriptor spare(result.is_standard_output ? -1 : platform::open_copy_of(result.descriptor.get()));
    if (result.descriptor.close()) return true;
    result.error_number = error_or(EIO);
    if (spare.is_open()) {
        result.descriptor = std::move(spare);
        empty_result_file(result);
    }
    return false;
}

}  // namespace stepavg
