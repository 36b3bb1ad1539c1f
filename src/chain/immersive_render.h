#pragma once
// One block through the immersive chain, on the DSP-layout record alone (the DSP
// module runs these on its embedded record too).
#include <cstdint>

#include "chain/immersive_state.h"

namespace zq {

// Fold-in of M channels into the six work channels (upmixing a stereo source), the
// virtualiser, the limiter pair and the fan-out of the stereo result into the M channel
// buffers, in place. n is at most kBlockFrames; `channels` holds at least
// max(M, 2) buffers.
void ImmersiveRender(ImmersiveState& state, int32_t* const* channels, int32_t channelCount, int32_t n);

// Clears every filter, FIR history, limiter and delay line.
void ImmersiveReset(ImmersiveState& state);

}  // namespace zq
