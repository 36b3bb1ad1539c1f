#pragma once
// The soft-mute settings of a graph and the per-sample ramp factors the DSP receives.
#include <cstdint>

namespace zq {

struct SoftMuteState {
  float SoftMuteTimeMs;
  float SoftMuteMinGain;
  float SoftMuteMaxGain;
  float CurrentGain;
  float SoftMuteRamp;
  float RampDown;
  float RampUp;
  int32_t SoftMuteType;
  int32_t SampleRate;
  uint8_t Muted;
};

// 50 ms, 0.707 .. 1.0, 44100 Hz, not muted, factors derived from these.
void InitSoftMute(SoftMuteState& state);
// RampUp = (1 / min gain) ^ (1000 / (rate x time)), RampDown = 2 - RampUp.
void RecomputeSoftMuteFactors(SoftMuteState& state);

// A mute request: ramp down when the factor can ramp, otherwise mark the state muted.
void StartSoftMute(SoftMuteState& state);
// An unmute request: ramp up when the factor can ramp, otherwise jump back to full gain.
void StartSoftUnmute(SoftMuteState& state);

}  // namespace zq
