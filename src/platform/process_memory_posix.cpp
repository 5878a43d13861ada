#include "platform/process_memory.hpp"

// Any header of the C library tells whether it is glibc.
#include <cstddef>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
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

void keep_address_space_near_resident_memory() {
#if defined(__GLIBC__)
    // The threads share the one arena of the process: their large blocks are mapped apart
    // anyway (return_large_blocks_to_the_system), and their small ones are few.
    static_cast<void>(::mallopt(M_ARENA_MAX, 1));
    constexpr std::size_t thread_stack_size = std::size_t{2} << 20;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return;
    if (::pthread_attr_setstacksize(&attributes, thread_stack_size) == 0)
        static_cast<void>(::pthread_setattr_default_np(&attributes));
    static_cast<void>(::pthread_attr_destroy(&attributes));
#endif
}

}  // namespace stepavg::platform
