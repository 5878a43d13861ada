#include "platform/process_signals.hpp"

#include <pthread.h>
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

void keep_broken_pipe_from_ending_the_process_on_this_thread() {
    // Blocked, the signal that a write to a pipe without reader raises stays pending on this
    // thread, which ends without taking it; the write itself fails with EPIPE.
    sigset_t broken_pipe;
    ::sigemptyset(&broken_pipe);
    ::sigaddset(&broken_pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
}

}  // namespace stepavg::platform
