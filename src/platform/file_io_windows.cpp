#include "platform/file_io.hpp"

#include <io.h>
#include <stdio.h>

#include <algorithm>
#include <climits>

namespace stepavg::platform {

namespace {

// The C runtime's reads and writes take an unsigned int count and return an int.
unsigned int runtime_count(std::size_t count) { return static_cast<unsigned int>(std::min<std::size_t>(count, INT_MAX)); }

}  // namespace

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t count) { return ::_read(fd, buffer, runtime_count(count)); }

std::ptrdiff_t write_some(int fd, const char* buffer, std::size_t count) {
    return ::_write(fd, buffer, runtime_count(count));
}

bool seek_to_start(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; }

bool cut_to_empty(int fd) { return ::_chsize_s(fd, 0) == 0; }

bool close_file(int fd) { return ::_close(fd) == 0; }

}  // namespace stepavg::platform
