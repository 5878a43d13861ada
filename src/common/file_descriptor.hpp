#pragma once

#include <utility>

#include "platform/file_io.hpp"

namespace stepavg {

// Owns an open file descriptor and closes it once.
class file_descriptor {
public:
    file_descriptor() = default;
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(file_descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    file_descriptor& operator=(file_descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor() { reset(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

    // Closes now; false when the close reports an error (a delayed write failure among them).
    bool close() { return platform::close_file(std::exchange(fd_, -1)); }

private:
    void reset() {
        // Only close() tells how the close went: a descriptor dropped unasked has no one to tell.
        if (fd_ >= 0) static_cast<void>(platform::close_file(std::exchange(fd_, -1)));
    }
    int fd_ = -1;
};

}  // namespace stepavg
