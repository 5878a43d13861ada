#include "platform/process_memory.hpp"

// Any header of the C library tells whether it is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace stepavg::platform {

void return_large_blocks_to_the_system() {
#if defined(__GLIBC__)
    // Setting the threshold also stops glibc from moving it. Should the call fail, the run
    // takes more memory, nothing else.
    constexpr int large_block = 1 << 20;
    static_cast<void>(::mallopt(M_MMAP_THRESHOLD, large_block));
#endif
}

}  // namespace stepavg::platform
