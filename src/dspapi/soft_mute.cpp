#include "dspapi/soft_mute.h"

#include <cmath>

namespace zq {

void InitSoftMute(SoftMuteState& state) {
  state = {};
  state.SoftMuteTimeMs = 50.0f;
  state.SoftMuteMinGain = 0.707f;
  state.SoftMuteMaxGain = 1.0f;
  state.CurrentGain = 1.0f;
  state.SoftMuteRamp = 1.0f;
  state.SoftMuteType = 0;
  state.SampleRate = 44100;
  state.Muted = 0;
  RecomputeSoftMuteFactors(state);
}

void RecomputeSoftMuteFactors(SoftMuteState& state) {
  if (state.SampleRate == 0) {
    state.RampUp = 1.0f;
    state.RampDown = 1.0f;
    return;
  }
  if (state.SoftMuteTimeMs <= 0.0f) {
    state.RampUp = 1.0f;
  } else {
    // Single precision for the operands, double for the power, rounded back to single.
    const float a = 1.0f / state.SoftMuteMinGain;
    const float e = 1000.0f / (static_cast<float>(state.SampleRate) * state.SoftMuteTimeMs);
    state.RampUp = static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(e)));
  }
  state.RampDown = 2.0f - state.RampUp;
}

void StartSoftMute(SoftMuteState& state) {
  if (state.RampDown < 1.0f) {
    state.SoftMuteRamp = state.RampDown;
    state.Muted = 0;
  } else {
    state.Muted = 1;
    state.SoftMuteRamp = 1.0f;
  }
}

void StartSoftUnmute(SoftMuteState& state) {
  if (state.RampUp > 1.0f) {
    state.SoftMuteRamp = state.RampUp;
  } else {
    state.CurrentGain = 1.0f;
    state.SoftMuteRamp = 1.0f;
    state.Muted = 0;
  }
}

}  // namespace zq
