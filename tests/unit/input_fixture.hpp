#pragma once

#include <string>
#include <string_view>
#include <thread>

#include "common/file_descriptor.hpp"
#include "support/scratch_files.hpp"

namespace stepavg::testing {

// A seekable file holding `bytes`, positioned at its start.
inline file_descriptor file_with(std::string_view bytes) { return scratch_file_with(bytes); }

// The read end of a pipe that a second thread fills with `bytes` and then closes.
struct pipe_with {
    explicit pipe_with(std::string bytes) {
        pipe_ends ends = new_pipe();
        read_end = std::move(ends.read_end);
        if (read_end.is_open()) {
            writer = std::thread([write_end = std::move(ends.write_end), text = std::move(bytes)] {
                write_all(write_end.get(), text);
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
