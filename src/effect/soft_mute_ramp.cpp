#include "effect/soft_mute_ramp.h"

#include "effect/sample_helpers.h"

namespace zq {
namespace {

void SetPair(int32_t (&pair)[2], int32_t value) { pair[0] = pair[1] = value; }

int32_t Stored(int32_t value24) { return static_cast<int32_t>(static_cast<uint32_t>(value24) << 8); }

// Q1.23 sample x Q22 gain = Q45, << 2: Q47 for Round24.
int32_t Scale(int32_t word, int64_t gain) { return Stored(Round24(int64_t{word >> 8} * gain * 4)); }

int32_t CrossFade(int32_t processed, int32_t unprocessed, int64_t gain) {
  const int64_t mix = int64_t{unprocessed >> 8} * (kSoftMuteUnity - gain) + int64_t{processed >> 8} * gain;
  return Stored(Round24(mix * 4));
}

// Q22 x Q22 = Q44, << 2: Q46, Round24 -> Q22. The product stays below 2^62, but the
// << 2 would leave 64 bits when both words are near 2^31 (a minimum gain above the
// maximum lets the gain get there). Round24 saturates long before, so holding the
// product within +-2^60 first changes no result.
int32_t NextGain(int32_t factor, int32_t gain) {
  constexpr int64_t kLimit = int64_t{1} << 60;
  const int64_t product = int64_t{factor} * gain;
  return Round24((product > kLimit ? kLimit : (product < -kLimit ? -kLimit : product)) * 4);
}

// At most high first, then at least low (low wins if the two cross).
int32_t Clamp(int32_t v, int32_t low, int32_t high) {
  const int32_t capped = v > high ? high : v;
  return capped < low ? low : capped;
}

}  // namespace

void ResetModuleSoftMute(ModuleSoftMute& mute) {
  SetPair(mute.MinGain, 4194);
  SetPair(mute.MaxGain, kSoftMuteUnity);
  SetPair(mute.RampFactor, kSoftMuteUnity);
  SetPair(mute.RampDownFactor, 4179186);
  SetPair(mute.RampUpFactor, 4209421);
  SetPair(mute.CurrentGain, kSoftMuteUnity);
  mute.Mode = 0;
  mute.Muted = 0;
}

void ProcessSoftMuteRamp(ModuleSoftMute& mute, int32_t* processedLeft, int32_t* processedRight,
                         const int32_t* unprocessedLeft, const int32_t* unprocessedRight, int32_t n) {
  const int32_t factor = mute.RampFactor[0];
  int32_t gain = mute.CurrentGain[0];
  if (factor == kSoftMuteUnity || (factor > kSoftMuteUnity && gain >= kSoftMuteUnity)) return;

  const int32_t minimum = mute.MinGain[0];
  // Mode 0 never rises above unity; the cross-fade may go up to the maximum gain.
  const int32_t maximum = mute.Mode == 0 ? kSoftMuteUnity : mute.MaxGain[0];
  for (int32_t i = 0; i < n; ++i) {
    if (mute.Mode == 0) {
      processedLeft[i] = Scale(processedLeft[i], gain);
      processedRight[i] = Scale(processedRight[i], gain);
    } else {
      processedLeft[i] = CrossFade(processedLeft[i], unprocessedLeft[i], gain);
      processedRight[i] = CrossFade(processedRight[i], unprocessedRight[i], gain);
    }
    gain = Clamp(NextGain(factor, gain), minimum, maximum);
    mute.Muted = gain <= minimum ? 1 : 0;
  }
  SetPair(mute.CurrentGain, gain);
}

}  // namespace zq
