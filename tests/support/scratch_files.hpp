#pragma once

// Files for the tests that read and write through file descriptors, as the program does: a
// seekable scratch file that the system removes once it is closed, a pipe, and a terminal
// whose reads fail. Made in one way on POSIX systems and in another on Windows.

#include <string>
#include <string_view>
#include <thread>

#include "common/file_descriptor.hpp"
#include "platform/file_io.hpp"

namespace stepavg::testing {

// An empty scratch file, open for reading and writing; not open when it cannot be made.
file_descriptor empty_scratch_file();

struct pipe_ends {
    file_descriptor read_end;
    file_descriptor write_end;
};
// Both ends not open when no pipe can be made.
pipe_ends new_pipe();

// A terminal whose other side has closed: its bytes are read, then the read fails (EIO), as
// a device that fails in the middle of the input does. Not open where no terminal can be had
// (on Windows, none).
file_descriptor terminal_that_fails_after(const std::string& bytes);

// Writes all of `bytes`; false when a write fails.
inline bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::ptrdiff_t count = platform::write_some(fd, bytes.data(), bytes.size());
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// A seekable scratch file holding `bytes`, positioned at its start.
inline file_descriptor scratch_file_with(std::string_view bytes) {
    file_descriptor file = empty_scratch_file();
    // A file that cannot be written or sought back is no file: the test then reads nothing.
    if (!write_all(file.get(), bytes) || !platform::seek_to_start(file.get())) return file_descriptor();
    return file;
}

// Everything in the file, from its start.
inline std::string contents_of(int fd) {
    std::string bytes;
    if (!platform::seek_to_start(fd)) return bytes;
    char block[4096];
    for (std::ptrdiff_t count; (count = platform::read_some(fd, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(count));
    return bytes;
}

// The read end of a pipe that a second thread fills with `bytes` and then closes.
struct pipe_with {
    explicit pipe_with(std::string bytes) {
        pipe_ends ends = new_pipe();
        read_end = std::move(ends.read_end);
        if (read_end.is_open()) {
            writer = std::thread(
                [write_end = std::move(ends.write_end), text = std::move(bytes)] { write_all(write_end.get(), text); });
        }
    }
    pipe_with(const pipe_with&) = delete;
    pipe_with& operator=(const pipe_with&) = delete;
    ~pipe_with() {
        read_end = file_descriptor();
        if (writer.joinable()) writer.join();
    }
    file_descriptor read_end;
    std::thread writer;
};

}  // namespace stepavg::testing
