#include "platform/pipes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_io.hpp"

namespace stepavg::platform {

pipe_ends open_pipe() {
    int ends[2] = {-1, -1};
    // pipe2 is not on every system of this family; a program started between the two calls
    // could inherit the ends, but this program starts none.
    if (::pipe(ends) != 0) return {};
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    widen_pipe(ends[1]);
    return {ends[0], ends[1]};
}

}  // namespace stepavg::platform
