#pragma once
// The two-channel limiter in three passes per chunk: the envelope recursions of both
// channels side by side, the gain targets of the whole chunk (the log2 / exp2
// polynomials: no recursion, so a vector kernel can take many samples at once), then
// the gain recursions and the outputs. Each recursion is a few operations long, and
// running the two channels in one loop overlaps their latencies; the gain recursions of
// a chunk also run in the loop of the next chunk's envelopes, four recursions at once.
// The words are ProcessLimiter's exactly.
#include <cstdint>

#include "effect/effect_kernels.h"
#include "effect/limiter.h"

namespace zq {

// targets[i] = the gain target of envelopes[i] (limiter_steps::Target).
using LimiterTargetsFn = void (*)(const LimiterParams& params, const int32_t* envelopes, int32_t* targets, int32_t n);

void LimiterTargetsPortable(const LimiterParams& params, const int32_t* envelopes, int32_t* targets, int32_t n);

// The two lanes are distinct channels (limiter and buffer).
void ProcessLimiterPairStaged(const LimiterLane& first, const LimiterLane& second, int32_t n, LimiterTargetsFn targets);

}  // namespace zq
