#pragma once
// Soft-mute gain ramp of the DSP module: a gain that is multiplied by the ramp factor
// once per sample, between a minimum and a maximum, applied to the processed signal
// or cross-fading from the unprocessed one.
#include <cstdint>

namespace zq {

constexpr int32_t kSoftMuteUnity = 0x3fffff;  // 1.0 in Q22

// Every value is a pair of identical words in Q22; the ramp reads word 0.
struct ModuleSoftMute {
  int32_t MinGain[2];
  int32_t MaxGain[2];
  int32_t RampFactor[2];
  int32_t RampDownFactor[2];  // spare: not used by the ramp itself
  int32_t RampUpFactor[2];    // spare: not used by the ramp itself
  int32_t CurrentGain[2];
  int32_t Mode;   // 0: scale the processed signal; non-zero: cross-fade from the unprocessed
  int32_t Muted;  // 1 while the gain is at or below the minimum
};

// Defaults: minimum 0.001, maximum, ramp factor and gain at unity, factors 0.9964 and
// 1.0036, mode 0, not muted.
void ResetModuleSoftMute(ModuleSoftMute& mute);

// Ramps n samples in place in processedLeft/Right (the unprocessed pair is only read).
// A ramp factor of exactly unity, or a rising factor with the gain already at unity,
// leaves everything untouched.
void ProcessSoftMuteRamp(ModuleSoftMute& mute, int32_t* processedLeft, int32_t* processedRight,
                         const int32_t* unprocessedLeft, const int32_t* unprocessedRight, int32_t n);

}  // namespace zq
