#pragma once

namespace stepavg::platform {

// Makes a write beyond the process's file-size limit fail with EFBIG instead of ending the
// process with SIGXFSZ, which would leave the result cut in the middle of a line. The run then
// takes the path of every failed write: the result emptied, the error reported. Once, at the
// start of the process; nothing on a system without such a signal.
void keep_file_size_limit_from_ending_the_process();

}  // namespace stepavg::platform
