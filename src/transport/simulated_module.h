#pragma once
// The storage of the in-process effect module: one heap block, obtained uninitialised,
// in which the factory builds the module.
#include <cstddef>
#include <memory>
#include <type_traits>

#include "module/qnaudio_module.h"

namespace zq {

// The DSP's module object takes 9320 bytes; this library's also carries the audio
// thread's private copy of the state, so the block is as large as the real object.
constexpr size_t kSimulatedModuleStorageBytes =
    sizeof(intel_adsp::qnaudio::QNAudioModule) > 9320 ? sizeof(intel_adsp::qnaudio::QNAudioModule) : 9320;
static_assert(sizeof(intel_adsp::qnaudio::QNAudioModule) <= kSimulatedModuleStorageBytes);
static_assert(alignof(intel_adsp::qnaudio::QNAudioModule) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "a plain heap block must be aligned enough for the module");
// The storage is freed without any module operation; nothing needs destroying.
static_assert(std::is_trivially_destructible_v<intel_adsp::qnaudio::QNAudioModule>);

class SimulatedModule {
 public:
  // Obtains the storage and builds the module through the factory with the host's
  // initial settings (stereo, 32-bit, the chain's rate, 2048-byte buffers).
  void Create();
  // Null until created, or when the factory refused.
  intel_adsp::qnaudio::QNAudioModule* Module() const { return module_; }

 private:
  std::unique_ptr<std::byte[]> storage_;
  intel_adsp::qnaudio::QNAudioModule* module_ = nullptr;
};

// The initial settings the host hands the factory.
intel_adsp::ModuleInitialSettings SimulationInitialSettings();

}  // namespace zq
