#include "platform/process_memory.hpp"

namespace stepavg::platform {

// The Windows heap maps blocks of this size apart, and unmaps them when they are freed.
void return_large_blocks_to_the_system() {}

// The Windows heap is one for all threads, and a thread's stack takes the 1 MiB that the
// program's header reserves; no limit binds the address space of a process there.
void keep_address_space_near_resident_memory() {}

}  // namespace stepavg::platform
