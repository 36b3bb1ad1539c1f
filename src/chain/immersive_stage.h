#pragma once
// The immersive stage: the stereo upmix to 5.1 and the virtualiser that folds the 5.1
// set back into two channels. Both work on the record's channel buffers in place.
#include <cstdint>

#include "chain/immersive_state.h"

namespace zq {

// L, R (the input) -> L, R, Cen, Lfe, Ls, Rs.
void UpmixStereo(ImmersiveState& state, int32_t n);

// L, R, Cen, Lfe, Ls, Rs -> the virtualised stereo pair in L and R.
void RenderVirtual(ImmersiveState& state, int32_t n);

}  // namespace zq
