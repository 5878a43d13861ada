/*
 * Thin wrappers over the POSIX descriptor calls, with no state of their own; a read or write may
 * move fewer bytes than asked.
 */
#include "platform/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace stepavg::platform {

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t count) {
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

std::ptrdiff_t read_some_at(int fd, char* buffer, std::size_t count, std::uint64_t offset) {
    ssize_t got = 0;
    do {
        got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

std::ptrdiff_t write_some(int fd, const char* buffer, std::size_t count) {
    ssize_t put = 0;
    do {
        put = ::write(fd, buffer, count);
    } while (put < 0 && errno == EINTR);
    return put;
}

bool seek_to_start(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

bool cut_to_empty(int fd) { return ::ftruncate(fd, 0) == 0; }

void widen_pipe(int fd) {
#if defined(F_SETPIPE_SZ)
    // The largest size that the system lets every user ask for, unless it was lowered.
    constexpr int widest = 1 << 20;
    const int saved = errno;
    // A pipe that is already larger is not shrunk. On a descriptor that is no pipe both calls
    // fail, and errno is put back.
    if (::fcntl(fd, F_GETPIPE_SZ) < widest) ::fcntl(fd, F_SETPIPE_SZ, widest);
    errno = saved;
#else
    static_cast<void>(fd);
#endif
}

// Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
// belong to another thread's file.
bool close_file(int fd) { return ::close(fd) == 0; }

}  // namespace stepavg::platform
