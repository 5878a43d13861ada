#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>

#include "common/file_descriptor.hpp"
#include "support/averaging_in_memory.hpp"

namespace stepavg::testing {

// A seekable in-memory file holding `bytes`, positioned at its start.
inline file_descriptor file_with(std::string_view bytes) { return memory_file_with(bytes); }

// The read end of a pipe that a second thread fills with `bytes` and then closes.
struct pipe_with {
    explicit pipe_with(std::string bytes) {
        int ends[2] = {-1, -1};
        if (::pipe(ends) == 0) {
            read_end = file_descriptor(ends[0]);
            writer = std::thread([fd = ends[1], text = std::move(bytes)] {
                std::size_t written = 0;
                while (written < text.size()) {
                    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
                    if (count <= 0) break;
                    written += static_cast<std::size_t>(count);
                }
                ::close(fd);
            });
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
