#include "platform/process_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace stepavg::platform {

namespace {

// A signal handler reaches no state but this: the result to cut, or -1.
std::atomic<int> result_to_cut{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The signals whose default ends the process and that come from outside it: a terminal (Ctrl-C,
// Ctrl-Backslash, its closing), another process (kill, timeout), a reader gone from a pipe, a
// limit of processor time, a timer. Those of a fault of the program itself (SIGSEGV, SIGABRT, ...) keep
// their ways: a sanitizer or a debugger catches them.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// Only calls that a signal handler may make. The writes go on the one thread that writes the
// result, and the file's position moves with each of them: cut there, the file holds no gap.
extern "C" void cut_and_end(int signal_number) {
    const int fd = result_to_cut.exchange(-1);
    if (fd >= 0) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position >= 0) static_cast<void>(::ftruncate(fd, position));
    }
    // The handler was reset as it was entered: the signal ends the process as it would have.
    ::raise(signal_number);
}

// Only where a signal is at its default: one that the process was started to ignore stays
// ignored, and a handler of another part of the process (a profiler's) is left alone.
void catch_ending_signals() {
    for (const int signal_number : ending_signals) {
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
        struct sigaction caught {};
        caught.sa_handler = cut_and_end;
        ::sigemptyset(&caught.sa_mask);
        // The flag is the high bit of the int on some systems.
        caught.sa_flags = static_cast<int>(SA_RESETHAND);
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

void cut_result_on_interrupt(int fd) {
    if (fd >= 0) catch_ending_signals();
    result_to_cut.store(fd);
}

}  // namespace stepavg::platform
