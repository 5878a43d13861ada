#include "platform/process_memory.hpp"

namespace stepavg::platform {

// The Windows heap maps blocks of this size apart, and unmaps them when they are freed.
void return_large_blocks_to_the_system() {}

}  // namespace stepavg::platform
