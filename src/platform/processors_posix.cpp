#include "platform/processors.hpp"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace stepavg::platform {

unsigned usable_processor_count() {
#if defined(__linux__)
    // The affinity tells what a container or taskset leaves to the process; the processor
    // count of the machine may be far larger.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0)
        return static_cast<unsigned>(CPU_COUNT(&usable));
#endif
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

}  // namespace stepavg::platform
