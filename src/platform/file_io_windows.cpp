#include "platform/file_io.hpp"

#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace stepavg::platform {

namespace {

// The C runtime's reads and writes take an unsigned int count and return an int.
unsigned int runtime_count(std::size_t count) {
    return static_cast<unsigned int>(std::min<std::size_t>(count, INT_MAX));
}

}  // namespace

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t count) { return ::_read(fd, buffer, runtime_count(count)); }

std::ptrdiff_t read_some_at(int fd, char* buffer, std::size_t count, std::uint64_t offset) {
    // A read with its offset in an OVERLAPPED structure, on a handle opened for synchronous
    // reads, reads there and waits for it; each read names its own offset, so reads of
    // several threads do not disturb each other.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (::ReadFile(handle, buffer, runtime_count(count), &got, &at) != 0) return got;
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
}

std::ptrdiff_t write_some(int fd, const char* buffer, std::size_t count) {
    return ::_write(fd, buffer, runtime_count(count));
}

bool seek_to_start(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; }

bool cut_to_empty(int fd) { return ::_chsize_s(fd, 0) == 0; }

// An anonymous pipe's buffer is set when it is made, by its maker.
void widen_pipe(int) {}

bool close_file(int fd) { return ::_close(fd) == 0; }

}  // namespace stepavg::platform
