#pragma once

// The vector instructions beyond the first x86-64 ones that the fastest reads use: AVX2, with
// the bit instructions of the same processors. The program is built for every x86-64
// processor; only functions marked with the target below use them, and only after
// vector_instructions_available() has said that this processor has them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define STEPAVG_VECTOR_TARGET_BUILT 1
#define STEPAVG_VECTOR_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define STEPAVG_VECTOR_TARGET_INLINE __attribute__((target("avx2,bmi,bmi2,popcnt"), always_inline)) inline
#endif

namespace stepavg {

inline bool vector_instructions_available() {
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

}  // namespace stepavg
