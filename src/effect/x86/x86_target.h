#pragma once
// Per-function target attributes: only the functions that carry one use the wider
// instructions, so nothing else in the library (inline functions of shared headers
// included) is ever compiled for them. No ifunc: the tables are chosen by CPUID.
#include <immintrin.h>

// GCC 12 reads the self-initialisation inside _mm512_undefined_epi32 (used by many
// AVX-512 intrinsics) as a use of an uninitialised value (a "maybe" or, once inlined
// into a loop over lanes, a certain one); only the x86 kernel files include this header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// Full unrolling of the short loops over vector groups, so that their accumulators live
// in registers (at -O2 GCC would keep such arrays on the stack).
#if defined(__clang__)
#define ZQ_UNROLL _Pragma("clang loop unroll(full)")
#else
#define ZQ_UNROLL _Pragma("GCC unroll 16")
#endif

#define ZQ_TARGET_AVX2 __attribute__((target("avx2")))
#define ZQ_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl")))
