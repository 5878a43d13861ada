#include "platform/process_signals.hpp"

namespace stepavg::platform {

void keep_file_size_limit_from_ending_the_process() {
    // Windows has no file-size limit of a process and no signal for it.
}

}  // namespace stepavg::platform
