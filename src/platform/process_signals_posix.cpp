#include "platform/process_signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace stepavg::platform {

namespace {

// A signal handler reaches no state but this: the result to empty, or nullptr.
std::atomic<const result_in_progress*> result_to_empty{nullptr};
static_assert(std::atomic<const result_in_progress*>::is_always_lock_free);

// The signals whose default ends the process and that come from outside it: a terminal (Ctrl-C,
// Ctrl-Backslash, its closing), another process (kill, timeout), a reader gone from a pipe, a
// limit of processor time, a timer. Those of a fault of the program itself (SIGSEGV, SIGABRT, ...) keep
// their ways: a sanitizer or a debugger catches them.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

sigset_t ending_signal_set() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal_number : ending_signals) ::sigaddset(&set, signal_number);
    return set;
}

// Only calls that a signal handler may make. The result is taken once: a second signal, or the
// run's own end at the same time, finds nothing left to do.
extern "C" void empty_and_end(int signal_number) {
    if (const result_in_progress* result = result_to_empty.exchange(nullptr)) leave_result_empty(*result);
    // Back to its default only now, not as the handler is entered (SA_RESETHAND): a second
    // signal that came between the first's taking and the handler's holding of the others
    // would have ended the process before the result was emptied. Raised while held, it ends
    // the process as it would have once the handler returns.
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    ::sigemptyset(&by_default.sa_mask);
    ::sigaction(signal_number, &by_default, nullptr);
    ::raise(signal_number);
}

// Only where a signal is at its default: one that the process was started to ignore stays
// ignored, and a handler of another part of the process (a profiler's) is left alone.
void catch_ending_signals() {
    for (const int signal_number : ending_signals) {
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
        struct sigaction caught {};
        caught.sa_handler = empty_and_end;
        // Another of them while the result is emptied waits until it is: the process then ends.
        caught.sa_mask = ending_signal_set();
        ::sigaction(signal_number, &caught, nullptr);
    }
}

}  // namespace

void keep_file_size_limit_from_ending_the_process() {
    // A shell does not ignore SIGXFSZ for the programs it starts, so the program must. Should
    // the call fail, the process keeps the disposition it had: nothing better is left to do.
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    ::sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGXFSZ, &ignored, nullptr);
}

ending_signals_held::ending_signals_held() {
    const sigset_t ending = ending_signal_set();
    sigset_t before;
    if (::pthread_sigmask(SIG_BLOCK, &ending, &before) == 0) held_here_ = ::sigismember(&before, SIGTERM) == 0;
}

ending_signals_held::~ending_signals_held() {
    if (!held_here_) return;
    const sigset_t ending = ending_signal_set();
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

void empty_result_on_interrupt(const result_in_progress* result) {
    catch_ending_signals();
    result_to_empty.store(result);
}

}  // namespace stepavg::platform
