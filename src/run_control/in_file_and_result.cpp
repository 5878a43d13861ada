#include "run_control/in_file_and_result.hpp"

#include <cerrno>
#include <memory>

#include "platform/file_io.hpp"
#include "platform/process_signals.hpp"

namespace stepavg {

namespace {

int error_or(int fallback) { return errno != 0 ? errno : fallback; }

// What the system says of a file just opened; nothing when it could not be opened or asked.
std::optional<platform::file_status> status_if_open(const file_descriptor& descriptor) {
    return descriptor.is_open() ? platform::status_of(descriptor.get()) : std::nullopt;
}

// A folder that takes no new file: a regular out-file in it is written in place, as nothing
// else can be.
bool folder_takes_no_new_file(int error_number) { return error_number == EACCES || error_number == EPERM; }

// The result written into a new file beside `out_file`, an interrupt from now on leaving the
// out-file empty; false with the reason in errno.
bool start_replacing(result_file& result, const std::string& out_file, std::optional<std::uint32_t> permissions) {
    auto replacing = std::make_unique<replacement>();
    replacing->out_file = out_file;
    // A signal waits until the new file is handed to the signals' handler: none leaves it behind.
    const platform::ending_signals_held held;
    const int fd = platform::create_file_beside(out_file, permissions, replacing->names);
    if (fd < 0) return false;
    result.descriptor = file_descriptor(fd);
    replacing->in_progress = {.fd = fd,
                              .new_file = replacing->names.new_file.c_str(),
                              .empty_file = replacing->names.empty_file.c_str(),
                              .out_file = replacing->out_file.c_str(),
                              .permissions = permissions.value_or(0666)};
    result.replacing = std::move(replacing);
    result.in_progress = true;
    platform::empty_result_on_interrupt(&result.replacing->in_progress);
    return true;
}

// A regular out-file whose folder takes no new file: emptied first, so that what an early
// end or an interrupt leaves is at worst the first part of the new result, never a mix.
bool start_writing_in_place(result_file& result, file_descriptor earlier) {
    errno = 0;
    if (!platform::cut_to_empty(earlier.get())) return false;
    result.descriptor = std::move(earlier);
    result.replacing = std::make_unique<replacement>();
    result.replacing->in_progress.fd = result.descriptor.get();
    result.in_progress = true;
    platform::empty_result_on_interrupt(&result.replacing->in_progress);
    return true;
}

// The result is what the run leaves: an interrupt has nothing more to do with it.
void no_longer_in_progress(result_file& result) {
    if (result.in_progress) platform::empty_result_on_interrupt(nullptr);
    result.in_progress = false;
}

bool replaces_through_a_new_file(const result_file& result) {
    return result.replacing && result.replacing->in_progress.new_file != nullptr;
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
    input.source = input_source::opened(fd, status->seekable_from_start, status->size);
    input.identity = status->identity;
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
    if (input.source.seekable) {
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
    // Never created here, nor cut: only once it is known not to be the in-file may it be
    // replaced.
    file_descriptor earlier(result.is_standard_output ? platform::open_copy_of(standard_output)
                                                      : platform::open_existing_for_writing(name));
    const int open_error = error_or(EBADF);
    const std::optional<platform::file_status> status = status_if_open(earlier);
    if (!status && (result.is_standard_output || open_error != ENOENT)) {
        result.error_number = open_error;
        return result;
    }
    // Standard output is compared only as a regular file: a terminal or a pipe may well be
    // the one that standard input comes from.
    const bool regular = status && status->kind == platform::file_kind::regular;
    const bool comparable = !result.is_standard_output || regular;
    if (status && comparable && status->identity && status->identity == input.identity) {
        result.status = result_file_status::is_the_in_file;
        return result;
    }
    result.status = result_file_status::opened;
    if (result.is_standard_output || (status && !regular)) {
        result.descriptor = std::move(earlier);
        return result;
    }
    // A name that leads to the file by a way that no new file can take (a link of the system's
    // own to an open file without a name of its own: in memory, or removed): written in place.
    const std::string out_file = platform::final_name_of(name);
    if (status && platform::identity_of_name(out_file) != status->identity) {
        if (start_writing_in_place(result, std::move(earlier))) return result;
        result.status = result_file_status::failed;
        result.error_number = error_or(EIO);
        return result;
    }
    errno = 0;
    if (start_replacing(result, out_file, status ? status->permissions : std::nullopt)) return result;
    const int create_error = error_or(EIO);
    if (earlier.is_open() && folder_takes_no_new_file(create_error) &&
        start_writing_in_place(result, std::move(earlier)))
        return result;
    result.status = result_file_status::failed;
    result.error_number = create_error;
    return result;
}

void empty_result_file(result_file& result) {
    if (result.is_standard_output || !result.descriptor.is_open()) return;
    if (result.replacing) {
        if (!result.in_progress) return;
        const platform::ending_signals_held held;
        no_longer_in_progress(result);
        platform::leave_result_empty(result.replacing->in_progress);
        return;
    }
    // Not a regular file (a pipe, a device): what went out cannot be called back, and the cut
    // fails where it means nothing.
    static_cast<void>(platform::seek_to_start(result.descriptor.get()) &&
                      platform::cut_to_empty(result.descriptor.get()));
}

bool close_result_file(result_file& result) {
    if (replaces_through_a_new_file(result)) {
        platform::result_in_progress& in_progress = result.replacing->in_progress;
        errno = 0;
        // On its disk before the move: a crash of the system after it finds the whole result.
        if (!platform::flush_to_storage(result.descriptor.get())) {
            result.error_number = error_or(EIO);
            empty_result_file(result);
            return false;
        }
        // A signal waits until the result is moved over the out-file, or emptied: none leaves the
        // new file behind.
        const platform::ending_signals_held held;
        const bool moved = result.descriptor.close() && platform::move_over(in_progress.new_file, in_progress.out_file);
        no_longer_in_progress(result);
        if (!moved) {
            result.error_number = error_or(EIO);
            in_progress.fd = -1;
            platform::leave_result_empty(in_progress);
            return false;
        }
        return true;
    }
    no_longer_in_progress(result);
    // The close may be the first to report a failed write; a second descriptor of the same
    // file stays open to empty it then.
    file_descriptor spare(result.is_standard_output ? -1 : platform::open_copy_of(result.descriptor.get()));
    if (result.descriptor.close()) return true;
    result.error_number = error_or(EIO);
    // Not a regular file (a pipe, a device): the cut fails where it means nothing.
    if (spare.is_open()) static_cast<void>(platform::cut_to_empty(spare.get()));
    return false;
}

}  // namespace stepavg
