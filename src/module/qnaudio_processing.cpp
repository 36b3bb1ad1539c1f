// The module's process: interleaved stereo frames in, split into the planar work
// buffers, the module's gain stages, meters and soft mute around the immersive
// component, interleaved back out. Allocates, locks, waits and logs nothing.
//
// Gains are Q2.29 words applied with ScaleBlock; the defaults (InputGain 0.25,
// OutputLevel just below 4.0) give the chain its headroom (chain/processing_format.h).
#include <algorithm>
#include <cstring>

#include "chain/immersive_block.h"
#include "effect/effect_kernels.h"
#include "effect/peak_meter.h"
#include "effect/sample_helpers.h"
#include "module/qnaudio_module.h"
#include "platform/clock.h"

namespace intel_adsp::qnaudio {
namespace {

constexpr size_t kFrameBytes = 2 * sizeof(int32_t);

void ScaleBoth(int32_t* left, int32_t* right, int32_t n, int32_t gain) {
  const zq::EffectKernels& kernels = zq::ActiveKernels();
  kernels.scaleBlock(left, left, n, gain);
  kernels.scaleBlock(right, right, n, gain);
}

void Deinterleave(const uint8_t* frames, int32_t* left, int32_t* right, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    std::memcpy(&left[i], frames + i * kFrameBytes, sizeof(int32_t));
    std::memcpy(&right[i], frames + i * kFrameBytes + sizeof(int32_t), sizeof(int32_t));
  }
}

void Interleave(const int32_t* left, const int32_t* right, uint8_t* frames, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    std::memcpy(frames + i * kFrameBytes, &left[i], sizeof(int32_t));
    std::memcpy(frames + i * kFrameBytes + sizeof(int32_t), &right[i], sizeof(int32_t));
  }
}

// The soft-mute settings the control side may change, copied word by word.
void TakeSoftMuteSettings(const zq::ModuleSoftMute& shared, zq::ModuleSoftMute& own) {
  for (int32_t i = 0; i < 2; ++i) {
    own.MinGain[i] = ImageLoad(shared.MinGain[i]);
    own.MaxGain[i] = ImageLoad(shared.MaxGain[i]);
    own.RampFactor[i] = ImageLoad(shared.RampFactor[i]);
  }
  own.Mode = ImageLoad(shared.Mode);
}

}  // namespace

ModuleStatus QNAudioModule::Process(const InputStreamBuffer* inputs, OutputStreamBuffer* outputs) {
  if (!inputs || !outputs) return kModuleSuccess;
  const InputStreamBuffer& in = inputs[0];
  OutputStreamBuffer& out = outputs[0];
  if (processingMode_ == kProcessingModeBypass) {
    // Never more than the output holds.
    const size_t words = std::min(in.size, out.size) / sizeof(int32_t);
    if (in.data && out.data && words > 0) std::memmove(out.data, in.data, words * sizeof(int32_t));
    return kModuleSuccess;
  }
  if (!in.data || !out.data || bitsPerSample_ != 32) return kModuleSuccess;
  // Frames beyond what the output holds are not processed.
  const size_t frames = std::min(in.size, out.size) / kFrameBytes;
  RunFrames(in.data, out.data, static_cast<int32_t>(std::min<size_t>(frames, INT32_MAX)));
  return kModuleSuccess;
}

// A buffer longer than the work buffers runs through in blocks, counted as one buffer:
// the frame and cycle counts are the whole buffer's.
void QNAudioModule::RunFrames(const uint8_t* input, uint8_t* output, int32_t n) {
  ModuleWords& w = cursor_.image->Words;
  const int64_t t0 = zq::platform::PerformanceCounter();
  ImageStore(w.ProcessedFirstBuffer, 1);
  zq::ForEachBlock(n, zq::EmptyBuffer::OnePass, [&](int32_t first, int32_t count) {
    Deinterleave(input + size_t(first) * kFrameBytes, inputLeft_, inputRight_, count);
    RunModuleProcessing(count);
    Interleave(outputLeft_, outputRight_, output + size_t(first) * kFrameBytes, count);
  });
  ImageStore(w.DspCycleCount, ElapsedCycles(t0, zq::platform::PerformanceCounter()));
  ImageStore(w.DspFrameCount, n);
}

// One block: meters, the enabled or the disabled path, the output level and the soft
// mute, unless everything is bypassed.
void QNAudioModule::RunModuleProcessing(int32_t n) {
  ModuleImage& image = *cursor_.image;
  ModuleWords& w = image.Words;
  zq::ImmersiveState& state = audio_.immersive;
  // A record caught half-written is taken at a later buffer.
  (void)AdoptImageRecords(image, state, audio_.sync);
  const int32_t lock = zq::LoadShared(zq::LockImmersiveWord(state));
  if (ImageExchange(image.CleanRequest, 0) != 0) zq::StoreShared(state.Header.ClearRequest, 1);

  const bool capture = ImageLoad(w.CaptureLevelMeters) != 0;
  if (capture) UpdateMeters(inputLeft_, inputRight_, 0, n);

  std::memcpy(outputLeft_, inputLeft_, size_t(n) * sizeof(int32_t));
  std::memcpy(outputRight_, inputRight_, size_t(n) * sizeof(int32_t));
  if (ImageLoad(w.BypassAll) == 0) {
    if (ImageLoad(w.IsEnabled) == 0 && lock == 0) {
      if (ImageLoad(w.NoBulkCut) == 0) ScaleBoth(outputLeft_, outputRight_, n, ImageLoad(w.BulkCut));
      zq::TakeHeadroom(outputLeft_, n);
      zq::TakeHeadroom(outputRight_, n);
    } else {
      RunChain(n);
    }
    ScaleBoth(outputLeft_, outputRight_, n, ImageLoad(w.OutputLevel));
    RunSoftMute(n);
  }
  if (capture) UpdateMeters(outputLeft_, outputRight_, 2, n);
}

// The enabled path: input gain, the immersive component (when its state is enabled),
// output gain.
void QNAudioModule::RunChain(int32_t n) {
  ModuleWords& w = cursor_.image->Words;
  if (ImageLoad(w.DisableInputGain) == 0) {
    ScaleBoth(outputLeft_, outputRight_, n, ImageLoad(w.InputGain));
  } else {
    zq::TakeHeadroom(outputLeft_, n);
    zq::TakeHeadroom(outputRight_, n);
  }
  zq::ImmersiveState& state = audio_.immersive;
  if (zq::LoadShared(state.Header.Enabled) != 0) {
    int32_t* channels[2] = {outputLeft_, outputRight_};
    zq::BufferList buffers{channels};
    zq::StreamFormat format{};
    format.ChannelCount = 2;
    format.FrameCount = n;
    format.SampleRate = zq::kChainSampleRate;
    zq::StreamFormat outputFormat = format;
    if (zq::BeginImmersiveBlock(state)) zq::RunImmersiveBlock(state, &buffers, &format, &outputFormat);
    zq::EndImmersiveBlock(state);
  }
  ScaleBoth(outputLeft_, outputRight_, n, ImageLoad(w.OutputGain));
}

// The soft-mute ramp: the output is the processed signal, the module's input the
// unprocessed one. The gain and the muted flag are published for reads.
void QNAudioModule::RunSoftMute(int32_t n) {
  zq::ModuleSoftMute& shared = cursor_.image->SoftMute;
  zq::ModuleSoftMute& own = audio_.softMute;
  TakeSoftMuteSettings(shared, own);
  zq::ProcessSoftMuteRamp(own, outputLeft_, outputRight_, inputLeft_, inputRight_, n);
  ImageStore(shared.CurrentGain[0], own.CurrentGain[0]);
  ImageStore(shared.CurrentGain[1], own.CurrentGain[1]);
  ImageStore(shared.Muted, own.Muted);
}

// Meters `first` and `first + 1` (0: input L/R, 2: output L/R).
void QNAudioModule::UpdateMeters(const int32_t* left, const int32_t* right, int32_t first, int32_t n) {
  ModuleImage& image = *cursor_.image;
  const int32_t* channels[2] = {left, right};
  for (int32_t c = 0; c < 2; ++c) {
    const int32_t m = first + c;
    zq::UpdatePeakMeter(channels[c], audio_.meterPeaks[m], audio_.meterSteps[m], n);
    ImageStore(image.Words.MeterPeaks[m], audio_.meterPeaks[m]);
    ImageStore(image.MeterDecays[m], audio_.meterSteps[m]);
  }
}

}  // namespace intel_adsp::qnaudio
