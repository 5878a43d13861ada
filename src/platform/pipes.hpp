#pragma once

namespace stepavg::platform {

// The two ends of an anonymous pipe, in binary mode, with as large a buffer as the system
// allows, neither end inherited by programs started later.
struct pipe_ends {
    int read_end = -1;
    int write_end = -1;
};

// Makes a pipe; both ends -1 (and errno set) when the system refuses one.
pipe_ends open_pipe();

}  // namespace stepavg::platform
