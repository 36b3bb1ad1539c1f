#pragma once
// The effect chain as a module of the DSP module framework: configuration writes and
// reads address the process-wide ModuleImage through its address table, and process
// runs the module's gain stages, meters and soft mute around the immersive component.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "chain/immersive_state.h"
#include "module/module_framework.h"
#include "module/module_image.h"
#include "module/module_image_sync.h"
#include "effect/soft_mute_ramp.h"

namespace intel_adsp::qnaudio {


// Where a configuration write or read stands.
struct ConfigurationCursor {
  ModuleImage* image;
  int32_t configurationId;
  int32_t entriesLeft;
  int32_t currentIndex;  // ParamId being written
  uint32_t done;
  uint32_t total;
  int32_t readIndex;
  uint32_t readDone;
  uint32_t readTotal;
  uint32_t totalSize;  // bytes announced by the first fragment of a single-parameter write
};

// What the module's audio thread runs on. Not part of the DSP's module object: in this
// library the image is written by other threads while the audio thread processes, so
// the audio thread keeps its own copy of the embedded state (taking parameter records
// over whole, module_image_sync.h), of the soft-mute ramp and of the meters, and
// publishes the results to the image.
struct ModuleAudioSide {
  zq::ImmersiveState immersive;
  zq::ModuleSoftMute softMute;
  int32_t meterPeaks[kMeterCount];
  int32_t meterSteps[kMeterCount];
  ImageSyncState sync;
};
static_assert(std::is_trivially_copyable_v<ModuleAudioSide>);

// The low 32 bits of the counter's advance from t0 to t1.
inline int32_t ElapsedCycles(int64_t t0, int64_t t1) {
  // Unsigned arithmetic: exact modulo 2^32 also when the low word wrapped in between.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t1) - static_cast<uint64_t>(t0)));
}

class QNAudioModule final : public ProcessingModule<1, 1> {
 public:
  explicit QNAudioModule(SystemAgentInterface& agent);

  ModuleStatus Process(const InputStreamBuffer* inputs, OutputStreamBuffer* outputs) override;
  void Reset() override;
  void SetProcessingMode(int32_t mode) override;
  void GetProcessingMode(int32_t& mode) override;
  ModuleStatus SetConfiguration(uint32_t configId, FragmentPosition position, uint32_t dataOffsetSize,
                                const uint8_t* fragment, size_t fragmentSize, uint8_t* response,
                                size_t& responseSize) override;
  ModuleStatus GetConfiguration(uint32_t configId, FragmentPosition position, uint32_t& dataOffsetSize,
                                uint8_t* fragment, size_t& fragmentSize) override;

  uint64_t BitsPerSample() const { return bitsPerSample_; }
  // The records the audio thread runs; for checks on that thread, between process calls.
  const ModuleAudioSide& AudioSide() const { return audio_; }

 private:
  struct Fragment;
  bool StartEntry(Fragment& data);
  uint32_t StoreOrSkip(Fragment& data);
  void FinishEntry(uint32_t bytes, bool stored);

  void ResetAudioSide();
  void RunFrames(const uint8_t* input, uint8_t* output, int32_t n);
  void RunModuleProcessing(int32_t n);
  void RunChain(int32_t n);
  void UpdateMeters(const int32_t* left, const int32_t* right, int32_t first, int32_t n);
  void RunSoftMute(int32_t n);

  uint64_t bitsPerSample_;
  int32_t processingMode_;
  int32_t inputLeft_[zq::kBlockFrames];
  int32_t inputRight_[zq::kBlockFrames];
  int32_t outputLeft_[zq::kBlockFrames];
  int32_t outputRight_[zq::kBlockFrames];
  ConfigurationCursor cursor_;
  ModuleAudioSide audio_;
};

}  // namespace intel_adsp::qnaudio
