// The module's construction, reset and processing modes.
#include "module/qnaudio_module.h"

#include <cstring>

#include "effect/biquad.h"
#include "effect/fir.h"
#include "effect/limiter.h"

namespace intel_adsp::qnaudio {
namespace {

// The private state bound as the image's state is at reset: pass-through biquads,
// FIRs as a one-sample delay, the limiter defaults. The parameter records are then
// adopted from the image before the first buffer.
void BindWorkingState(zq::ImmersiveState& s) {
  for (int32_t k = 0; k < zq::kImmersiveBiquadCount; ++k) zq::BindBiquad(s.Biquads[k], s.BiquadCoefficients[k]);
  for (int32_t k = 0; k < zq::kImmersiveFirCount; ++k) {
    zq::BindFir(s.Firs[k], s.FirCoefficientSets[k], s.FirTaps[k], zq::kImmersiveFirTaps, s.FirHistories[k]);
  }
  for (zq::Limiter& limiter : s.Limiters) limiter.Params = &s.LimiterParameters;
  zq::LoadLimiterDefaults(s.LimiterParameters);
}

}  // namespace

QNAudioModule::QNAudioModule(SystemAgentInterface& agent)
    : ProcessingModule<1, 1>(agent), bitsPerSample_(32), processingMode_(kProcessingModeNormal) {
  Reset();
}

void QNAudioModule::ResetAudioSide() {
  std::memset(static_cast<void*>(&audio_), 0, sizeof audio_);
  BindWorkingState(audio_.immersive);
  zq::ResetModuleSoftMute(audio_.softMute);
  ForgetSeenRecords(audio_.sync);
}

void QNAudioModule::Reset() {
  ModuleImage& image = TheModuleImage();
  {
    ImageWriteScope scope;
    ResetModuleImage(image);
    MarkAllParamsWritten();
  }
  processingMode_ = kProcessingModeNormal;
  std::memset(&cursor_, 0, sizeof cursor_);
  cursor_.image = &image;
  std::memset(inputLeft_, 0, sizeof inputLeft_);
  std::memset(inputRight_, 0, sizeof inputRight_);
  std::memset(outputLeft_, 0, sizeof outputLeft_);
  std::memset(outputRight_, 0, sizeof outputRight_);
  ResetAudioSide();
}

void QNAudioModule::SetProcessingMode(int32_t mode) {
  processingMode_ = mode;
  if (mode == kProcessingModeNormal) ImageStore(cursor_.image->Words.IsEnabled, 1);
  if (mode == kProcessingModeBypass) ImageStore(cursor_.image->Words.IsEnabled, 0);
}

void QNAudioModule::GetProcessingMode(int32_t& mode) { mode = processingMode_; }

}  // namespace intel_adsp::qnaudio
