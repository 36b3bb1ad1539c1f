#pragma once
// The AVX2 and AVX-512 kernel tables and the kernels they hold. Each kernel gives the
// words of its portable reference bit for bit; only the order of independent
// operations differs. Built for x86-64 only; each function carries its own target
// attribute, so the library still loads and runs the portable path on any processor.
#include <cstdint>

#include "effect/effect_kernels.h"

#if defined(__x86_64__)
#define ZQ_HAVE_X86_KERNELS 1
#else
#define ZQ_HAVE_X86_KERNELS 0
#endif

#if ZQ_HAVE_X86_KERNELS
namespace zq {

extern const EffectKernels kAvx2Kernels;
extern const EffectKernels kAvx512Kernels;

void ScaleBlockAvx2(const int32_t* x, int32_t* y, int32_t n, int32_t gain);
void AddBlocksAvx2(const int32_t* a, const int32_t* b, int32_t* out, int32_t n);
void SubtractBlocksAvx2(const int32_t* a, const int32_t* b, int32_t* out, int32_t n);
void ProcessFirAvx2(Fir& fir, const int32_t* source, int32_t* destination, int32_t n, int32_t* work);
void ProcessBiquadsAvx2(const BiquadLane* lanes, int32_t count, int32_t n);
void ProcessBiquadStagesAvx2(const BiquadLane* first, int32_t firstCount, const FedLane* second, int32_t secondCount,
                             int32_t n);
void LimiterTargetsAvx2(const LimiterParams& params, const int32_t* envelopes, int32_t* targets, int32_t n);

// The limiter pair's four recursions in one vector (AVX2 instructions), with the given
// target kernel between the passes (limiter_pair_x86.cpp).
void ProcessLimiterPairVector(const LimiterLane& first, const LimiterLane& second, int32_t n,
                              void (*targets)(const LimiterParams&, const int32_t*, int32_t*, int32_t));

void ScaleBlockAvx512(const int32_t* x, int32_t* y, int32_t n, int32_t gain);
void AddBlocksAvx512(const int32_t* a, const int32_t* b, int32_t* out, int32_t n);
void SubtractBlocksAvx512(const int32_t* a, const int32_t* b, int32_t* out, int32_t n);
void ProcessFirAvx512(Fir& fir, const int32_t* source, int32_t* destination, int32_t n, int32_t* work);
void ProcessBiquadsAvx512(const BiquadLane* lanes, int32_t count, int32_t n);
void ProcessBiquadStagesAvx512(const BiquadLane* first, int32_t firstCount, const FedLane* second,
                               int32_t secondCount, int32_t n);
void LimiterTargetsAvx512(const LimiterParams& params, const int32_t* envelopes, int32_t* targets, int32_t n);

}  // namespace zq
#endif
