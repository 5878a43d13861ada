#include "platform/pipes.hpp"

#include <fcntl.h>
#include <io.h>

namespace stepavg::platform {

pipe_ends open_pipe() {
    // An anonymous pipe's buffer is fixed when it is made: 1 MiB, as widen_pipe asks for
    // elsewhere, so that the writer and the reader take turns seldom.
    constexpr unsigned int buffer_size = 1U << 20;
    int ends[2] = {-1, -1};
    if (::_pipe(ends, buffer_size, _O_BINARY | _O_NOINHERIT) != 0) return {};
    return {ends[0], ends[1]};
}

}  // namespace stepavg::platform
