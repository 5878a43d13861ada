#include "platform/console.hpp"

#include <unistd.h>

namespace stepavg::platform {

void prepare_standard_streams() {
    // The streams of a POSIX system carry bytes unchanged already.
}

bool is_console(int fd) { return ::isatty(fd) == 1; }

}  // namespace stepavg::platform
