#pragma once

// The vector instructions beyond the first x86-64 ones that the fastest reads use: AVX2, with
// the bit instructions of the same processors. The program is built for every x86-64
// processor; only functions marked with the target below use them, and only after
// vector_instructions_available() has said that this processor has them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define STEPAVG_VECTOR_TARGET_BUILT 1
#define STEPAVG_VECTOR_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define STEPAVG_VECTOR_TARGET_INLINE __attribute__((target("avx2,bmi,bmi2,popcnt"), always_inline)) inline
// The AVX-512 instructions beyond those, on 512-bit registers and with masks, that the token
// bounds of the widest set use: the bytes of 64 compared at once and the positions of their
// bounds packed by one compress. Only after wide_vector_instructions_available().
#define STEPAVG_WIDE_VECTOR_TARGET \
    __attribute__((target("avx2,bmi,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2")))
#define STEPAVG_WIDE_VECTOR_TARGET_INLINE                                                                    \
    __attribute__((target("avx2,bmi,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2"), \
                   always_inline)) inline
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

// True when the processor (and the system, which must save the 512-bit registers) runs the
// instructions of STEPAVG_WIDE_VECTOR_TARGET, those of the vector target included.
inline bool wide_vector_instructions_available() {
#if defined(STEPAVG_VECTOR_TARGET_BUILT)
    return vector_instructions_available() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
#else
    return false;
#endif
}

}  // namespace stepavg
