#include "platform/process_signals.hpp"

#include <io.h>
#include <windows.h>

#include <atomic>

namespace stepavg::platform {

namespace {

// A console's handler reaches no state but this: the result to cut, or -1.
std::atomic<int> result_to_cut{-1};

// The handler runs on a thread of its own; the runtime's lock of the descriptor makes it wait
// for a write under way, and the file's position moves with each write: cut there, the file
// holds no gap.
BOOL WINAPI cut_and_end(DWORD event) {
    static_cast<void>(event);
    const int fd = result_to_cut.exchange(-1);
    if (fd >= 0) {
        const __int64 position = ::_telli64(fd);
        if (position >= 0) static_cast<void>(::_chsize_s(fd, position));
    }
    // Not handled here: the system's own handler ends the process, as it would have.
    return FALSE;
}

}  // namespace

void keep_file_size_limit_from_ending_the_process() {
    // Windows has no file-size limit of a process and no signal for it.
}

void cut_result_on_interrupt(int fd) {
    if (fd >= 0) ::SetConsoleCtrlHandler(cut_and_end, TRUE);
    result_to_cut.store(fd);
}

}  // namespace stepavg::platform
