#include "platform/process_signals.hpp"

namespace stepavg::platform {

void keep_file_size_limit_from_ending_the_process() {
    // Windows has no file-size limit of a process and no signal for it.
}

void keep_broken_pipe_from_ending_the_process_on_this_thread() {
    // A write to a pipe without reader fails with an error on Windows; no signal ends the process.
}

}  // namespace stepavg::platform
