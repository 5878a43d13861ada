#include "run_control/file_opening.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/file_io.hpp"

namespace stepavg {

namespace {

int error_or(int fallback) { return errno != 0 ? errno : fallback; }

int cut_file(int fd) {
    errno = 0;
    return platform::cut_to_empty(fd) ? 0 : error_or(EIO);
}

// The cut of the result on a thread of its own, or here where no thread can start.
std::future<int> start_cut(int fd) {
    try {
        return std::async(std::launch::async, cut_file, fd);
    } catch (const std::system_error&) {
        std::promise<int> done;
        done.set_value(cut_file(fd));
        return done.get_future();
    }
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
    if (!result.is_standard_output && regular) result.cut = start_cut(result.descriptor.get());
    result.status = result_file_status::opened;
    return result;
}

int wait_for_the_cut(result_file& result) {
    if (result.cut.valid()) result.cut_error_number = result.cut.get();
    return result.cut_error_number;
}

bool cut_is_done(const result_file& result) {
    return !result.cut.valid() || result.cut.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void empty_result_file(result_file& result) {
    wait_for_the_cut(result);
    if (result.is_standard_output || !result.descriptor.is_open()) return;
    if (!platform::cut_to_empty(result.descriptor.get())) {
        // Not a regular file (a pipe, a device): what went out cannot be called back.
    }
}

bool close_result_file(result_file& result) {
    wait_for_the_cut(result);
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
