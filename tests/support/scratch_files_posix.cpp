#include <stdlib.h>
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

}  // namespace stepavg::testing
