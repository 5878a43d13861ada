#include "platform/process_signals.hpp"

#include <signal.h>

namespace stepavg::platform {

void keep_file_size_limit_from_ending_the_process() {
    // A shell does not ignore SIGXFSZ for the programs it starts, so the program must. Should
    // the call fail, the process keeps the disposition it had: nothing better is left to do.
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    ::sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGXFSZ, &ignored, nullptr);
}

}  // namespace stepavg::platform
