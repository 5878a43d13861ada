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

}  // namespace

std::optional<input_file> open_input_file(const std::string& name) {
    input_file input;
    input.descriptor = file_descriptor(open_retrying(name.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!input.descriptor.is_open() || ::fstat(input.descriptor.get(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::nullopt;
    input.seekable = (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) &&
                     ::lseek(input.descriptor.get(), 0, SEEK_CUR) == 0;
    input.device = status.st_dev;
    input.inode = status.st_ino;
    return input;
}

result_file open_result_file(const std::string& name, const input_file& input) {
    result_file result;
    // Opened without cutting it first: only once it is known not to be the in-file may it be emptied.
    result.descriptor = file_descriptor(open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    struct stat status {};
    if (!result.descriptor.is_open() || ::fstat(result.descriptor.get(), &status) != 0) return result;
    if (status.st_dev == input.device && status.st_ino == input.inode) {
        result.status = result_file_status::is_the_in_file;
        return result;
    }
    if (S_ISREG(status.st_mode) && ::ftruncate(result.descriptor.get(), 0) != 0) return result;
    result.status = result_file_status::opened;
    return result;
}

}  // namespace stepavg
