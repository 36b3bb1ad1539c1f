#include "chain/immersive_render.h"

#include <cstring>

#include "effect/block_ops.h"
#include "effect/effect_kernels.h"
#include "chain/immersive_stage.h"

namespace zq {
namespace {

constexpr int32_t kFoldInGain = 0x169fbe80;  // 0.707 in Q2.29

void Copy(const int32_t* source, int32_t* destination, int32_t n) {
  std::memcpy(destination, source, sizeof(int32_t) * static_cast<size_t>(n));
}

void Zero(int32_t* destination, int32_t n) { std::memset(destination, 0, sizeof(int32_t) * static_cast<size_t>(n)); }

// Channels in the order front L, front R, centre, LFE, surround L, surround R, side L,
// side R. Below six channels a stereo image is upmixed (a quad layout folds its rear
// pair into the front first); from six on the 5.1 set is taken as it is, and an
// 8-channel layout folds its side pair into the surround pair. Either way every one of
// the six channels is written whole (the upmix forms centre, LFE and surrounds), so
// none is cleared first.
void FoldIn(ImmersiveState& s, int32_t* const* channels, int32_t m, int32_t n) {
  Copy(channels[0], s.Channels[kChanL], n);
  Copy(channels[1], s.Channels[kChanR], n);
  if (m < 6) {
    if (m == 4) {
      MacBlock(channels[2], s.Channels[kChanL], n, kFoldInGain);
      MacBlock(channels[3], s.Channels[kChanR], n, kFoldInGain);
    }
    UpmixStereo(s, n);
    return;
  }
  for (int32_t c = kChanCen; c <= kChanRs; ++c) Copy(channels[c], s.Channels[c], n);
  if (m == 8) {
    MacBlock(channels[6], s.Channels[kChanLs], n, kFoldInGain);
    MacBlock(channels[7], s.Channels[kChanRs], n, kFoldInGain);
  }
}

// The stereo result goes to the front pair, the surround and side pairs repeat it,
// centre and LFE are silent.
void FanOut(const ImmersiveState& s, int32_t* const* channels, int32_t m, int32_t n) {
  const int32_t* L = s.Channels[kChanL];
  const int32_t* R = s.Channels[kChanR];
  Copy(L, channels[0], n);
  if (m > 1) Copy(R, channels[1], n);
  if (m > 2) Zero(channels[2], n);
  if (m > 3) Zero(channels[3], n);
  if (m > 4) Copy(L, channels[4], n);
  if (m > 5) Copy(R, channels[5], n);
  if (m > 6) Copy(L, channels[6], n);
  if (m > 7) Copy(R, channels[7], n);
}

}  // namespace

void ImmersiveRender(ImmersiveState& s, int32_t* const* channels, int32_t channelCount, int32_t n) {
  if (n <= 0) return;
  if (n > kBlockFrames) n = kBlockFrames;  // callers split longer buffers (ForEachBlock)
  FoldIn(s, channels, channelCount, n);
  RenderVirtual(s, n);
  ActiveKernels().processLimiterPair({&s.Limiters[0], s.Channels[kChanL]}, {&s.Limiters[1], s.Channels[kChanR]}, n);
  FanOut(s, channels, channelCount, n);
}

void ImmersiveReset(ImmersiveState& s) {
  for (Biquad& biquad : s.Biquads) ResetBiquad(biquad);
  for (Fir& fir : s.Firs) ResetFir(fir);
  for (Limiter& limiter : s.Limiters) ResetLimiter(limiter);
  std::memset(s.DelayLines, 0, sizeof(s.DelayLines));
}

}  // namespace zq
