#pragma once
// The factory of the effect module: answers the framework's query and builds modules
// into the storage its host provides.
#include "module/module_framework.h"
#include "module/qnaudio_module.h"

namespace intel_adsp::qnaudio {

class QNAudioModuleFactory final : public ProcessingModuleFactory<QNAudioModuleFactory, QNAudioModule> {
 public:
  QNAudioModuleFactory(const SystemServiceTable* systemService, LogHandle& logHandle)
      : ProcessingModuleFactory(systemService, logHandle) {}

  // Writes 4 and succeeds.
  ModuleStatus GetPrerequisites(uint8_t& answer) override;
  // kModuleInvalidSettings when the settings do not fit; otherwise builds the module
  // into `storage` (when given), fills `pins` and succeeds.
  ModuleStatus Create(SystemAgentInterface& agent, void* storage, const ModuleInitialSettings& settings,
                      ModulePinRecord& pins) override;

  // At least two channels, 32-bit samples, and whole frames in both buffers.
  static bool SettingsFit(const ModuleInitialSettings& settings);
};

}  // namespace intel_adsp::qnaudio
