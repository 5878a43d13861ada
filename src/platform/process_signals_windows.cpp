#include "platform/process_signals.hpp"

#include <io.h>
#include <windows.h>

#include <atomic>

namespace stepavg::platform {

namespace {

// A console's handler reaches no state but this: the result to empty, or nullptr.
std::atomic<const result_in_progress*> result_to_empty{nullptr};

// The handler runs on a thread of its own. The result is taken once: the run's own end at the
// same time finds nothing left to do.
BOOL WINAPI empty_and_end(DWORD event) {
    static_cast<void>(event);
    if (const result_in_progress* result = result_to_empty.exchange(nullptr)) leave_result_empty(*result);
    // Not handled here: the system's own handler ends the process, as it would have.
    return FALSE;
}

}  // namespace

void keep_file_size_limit_from_ending_the_process() {
    // Windows has no file-size limit of a process and no signal for it.
}

ending_signals_held::ending_signals_held() = default;
ending_signals_held::~ending_signals_held() = default;

void empty_result_on_interrupt(const result_in_progress* result) {
    // Once: the system calls each handler as often as it was added.
    static const bool handler_added = ::SetConsoleCtrlHandler(empty_and_end, TRUE) != 0;
    static_cast<void>(handler_added);
    result_to_empty.store(result);
}

}  // namespace stepavg::platform
