/*
 * Opens files by name and describes them through stat calls. Both identity functions build the
 * same device and inode pair, so an open descriptor can be compared with a name.
 */
#include "platform/file_opening.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace stepavg::platform {

namespace {

int open_retrying(const std::string& name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

file_kind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return file_kind::regular;
    return S_ISDIR(mode) ? file_kind::directory : file_kind::other;
}

}  // namespace

int open_for_reading(const std::string& name) { return open_retrying(name, O_RDONLY); }

int open_existing_for_writing(const std::string& name) { return open_retrying(name, O_WRONLY); }

// A plain dup() would drop the close-on-exec flag. The copy shares its file position with `fd`.
int open_copy_of(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

std::optional<file_status> status_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    file_status status;
    status.kind = kind_of(info.st_mode);
    if (S_ISREG(info.st_mode)) status.size = static_cast<std::uint64_t>(info.st_size);
    // A seek by 0 from the current position only reports it: a file already read to byte 10 gives
    // 10, so false; a pipe gives -1.
    status.seekable_from_start = (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) && ::lseek(fd, 0, SEEK_CUR) == 0;
    // A pipe or a FIFO has an identity too: a FIFO given as both files is one file.
    status.identity = file_identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    status.permissions = static_cast<std::uint32_t>(info.st_mode & 0777);
    return status;
}

std::optional<file_identity> identity_of_name(const std::string& name) {
    struct stat info {};
    // stat() follows symbolic links, so a link yields the identity of its target; a dangling one
    // yields nothing.
    if (::stat(name.c_str(), &info) != 0) return std::nullopt;
    return file_identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace stepavg::platform
