/*
 * Counts the set bits of the process's affinity mask, with the standard library's figure behind
 * it.
 */
#include "platform/processors.hpp"

#include <windows.h>

#include <bit>
#include <thread>

namespace stepavg::platform {

unsigned usable_processor_count() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    // A mask of 0x0F gives 4; an empty one says nothing of the count.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 && process_mask != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

}  // namespace stepavg::platform
