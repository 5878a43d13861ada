/*
 * Makes the tests' scratch files, pipes and failing terminals from POSIX calls; where one cannot
 * be made, the caller gets a descriptor that is not open rather than an exception.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/scratch_files.hpp"

namespace stepavg::testing {

file_descriptor empty_scratch_file() {
    // In memory where the system has such a folder: the fuzzers make one for every input.
    const char* const folder = std::getenv("TMPDIR");
    std::string name = (folder != nullptr && *folder != '\0') ? folder
                       : ::access("/dev/shm", W_OK) == 0      ? "/dev/shm"
                                                              : "/tmp";
    name += "/stepavg-scratch-XXXXXX";
    // mkstemp writes the chosen name over the X's, so `name` is then the path to unlink.
    file_descriptor file(::mkstemp(name.data()));
    // Unlinked at once: the open descriptor keeps it until it is closed.
    if (file.is_open()) ::unlink(name.c_str());
    return file;
}

pipe_ends new_pipe() {
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) return {};
    return {file_descriptor(ends[0]), file_descriptor(ends[1])};
}

file_descriptor terminal_that_fails_after(const std::string& bytes) {
    file_descriptor master(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!master.is_open() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return {};
    const char* const name = ::ptsname(master.get());
    if (name == nullptr) return {};
    const file_descriptor other_side(::open(name, O_RDWR | O_NOCTTY));
    termios raw{};
    if (!other_side.is_open() || ::tcgetattr(other_side.get(), &raw) != 0) return {};
    ::cfmakeraw(&raw);
    // Without raw mode, output processing could turn "\n" into "\r\n" on its way to the master.
    if (::tcsetattr(other_side.get(), TCSANOW, &raw) != 0) return {};
    // Nothing reads the master yet, so more bytes than the terminal buffers would block here.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(other_side.get(), bytes.data() + written, bytes.size() - written);
        if (count <= 0) return {};
        written += static_cast<std::size_t>(count);
    }
    // `other_side` closes on return, which makes reads fail once the buffered bytes are gone.
    return master;
}

}  // namespace stepavg::testing
