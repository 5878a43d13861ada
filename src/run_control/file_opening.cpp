#include "run_control/file_opening.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace stepavg {

namespace {

int open_retrying(const char* name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A descriptor of our own for a standard stream, so that closing it leaves the stream to its owner.
int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

int error_or(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

input_file open_input_file(const std::string& name, int standard_input) {
    input_file input;
    errno = 0;
    const int fd = name == standard_stream_name ? duplicate(standard_input) : open_retrying(name.c_str(), O_RDONLY | O_CLOEXEC);
    input.descriptor = file_descriptor(fd);
    struct stat status {};
    if (!input.descriptor.is_open() || ::fstat(input.descriptor.get(), &status) != 0) {
        input.error_number = error_or(EBADF);
        return input;
    }
    if (S_ISDIR(status.st_mode)) {
        input.error_number = EISDIR;
        return input;
    }
    input.seekable = (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) &&
                     ::lseek(input.descriptor.get(), 0, SEEK_CUR) == 0;
    if (S_ISREG(status.st_mode)) input.size = static_cast<std::uint64_t>(status.st_size);
    input.device = status.st_dev;
    input.inode = status.st_ino;
    return input;
}

result_file open_result_file(const std::string& name, const input_file& input, int standard_output) {
    result_file result;
    result.is_standard_output = name == standard_stream_name;
    errno = 0;
    // Opened without cutting it first: only once it is known not to be the in-file may it be emptied.
    const int fd = result.is_standard_output ? duplicate(standard_output)
                                             : open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    result.descriptor = file_descriptor(fd);
    struct stat status {};
    if (!result.descriptor.is_open() || ::fstat(result.descriptor.get(), &status) != 0) {
        result.error_number = error_or(EBADF);
        return result;
    }
    // Standard output is compared only as a regular file: a terminal or a pipe may well be
    // the one that standard input comes from.
    const bool comparable = !result.is_standard_output || S_ISREG(status.st_mode);
    if (comparable && status.st_dev == input.device && status.st_ino == input.inode) {
        result.status = result_file_status::is_the_in_file;
        return result;
    }
    if (!result.is_standard_output && S_ISREG(status.st_mode) && ::ftruncate(result.descriptor.get(), 0) != 0) {
        result.error_number = error_or(EIO);
        return result;
    }
    result.status = result_file_status::opened;
    return result;
}

void empty_result_file(result_file& result) {
    if (result.is_standard_output || !result.descriptor.is_open()) return;
    if (::ftruncate(result.descriptor.get(), 0) != 0) {
        // Not a regular file (a pipe, a device): what went out cannot be called back.
    }
}

bool close_result_file(result_file& result) {
    // The close may be the first to report a failed write; a second descriptor of the same
    // file stays open to empty it then.
    file_descriptor spare(result.is_standard_output ? -1 : duplicate(result.descriptor.get()));
    if (result.descriptor.close()) return true;
    result.error_number = error_or(EIO);
    if (spare.is_open()) {
        result.descriptor = std::move(spare);
        empty_result_file(result);
    }
    return false;
}

}  // namespace stepavg
