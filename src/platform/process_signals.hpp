#pragma once

namespace stepavg::platform {

// Makes a write beyond the process's file-size limit fail with EFBIG instead of ending the
// process with SIGXFSZ, which would leave the result cut in the middle of a line. The run then
// takes the path of every failed write: the result emptied, the error reported. Once, at the
// start of the process; nothing on a system without such a signal.
void keep_file_size_limit_from_ending_the_process();

// While the result `fd` is written over, bytes of an earlier run stand behind those written: a
// signal from outside that ends the process (Ctrl-C, kill, a closed terminal or pipe, a limit
// of processor time) then cuts them off, where the writing stands, before the process ends as
// the signal ends it, so that what is left is the first part of the new result, as when a
// result is emptied first. -1: the result is whole or emptied, nothing to cut; it is said
// before `fd` is closed. A signal that the process was started to ignore stays ignored. On
// Windows, a console's Ctrl-C, Ctrl-Break and closing.
void cut_result_on_interrupt(int fd);

}  // namespace stepavg::platform
