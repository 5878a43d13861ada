#pragma once

#include "platform/file_replacing.hpp"

namespace stepavg::platform {

// Makes a write beyond the process's file-size limit fail with EFBIG instead of ending the
// process with SIGXFSZ, which would leave the result cut in the middle of a line. The run then
// takes the path of every failed write: the result emptied, the error reported. Once, at the
// start of the process; nothing on a system without such a signal.
void keep_file_size_limit_from_ending_the_process();

// While `result` is written, a signal from outside that ends the process (Ctrl-C, kill, a
// closed terminal or pipe, a limit of processor time) leaves it empty, as every early end does
// (`leave_result_empty()`), before the process ends as the signal ends it. nullptr: no result
// in progress (said before a new file is made, so that the signals are caught by then; and
// once the result is moved over the out-file or emptied, before what `result` points to goes). A signal that the process was started to ignore stays ignored. On Windows, a
// console's Ctrl-C, Ctrl-Break and closing.
void empty_result_on_interrupt(const result_in_progress* result);

}  // namespace stepavg::platform
