#include "module/qnaudio_factory.h"

namespace intel_adsp::qnaudio {

ModuleStatus QNAudioModuleFactory::GetPrerequisites(uint8_t& answer) {
  answer = 4;  // the framework's meaning; the module only answers it
  return kModuleSuccess;
}

bool QNAudioModuleFactory::SettingsFit(const ModuleInitialSettings& settings) {
  if (settings.channelCount < 2 || settings.bitDepth != 32) return false;
  // Buffer sizes in bits must hold whole frames (64-bit: no overflow for any size).
  const uint64_t frameBits = uint64_t{settings.bitDepth} * settings.channelCount;
  return (uint64_t{settings.inputBufferSize} * 8) % frameBits == 0 &&
         (uint64_t{settings.outputBufferSize} * 8) % frameBits == 0;
}

ModuleStatus QNAudioModuleFactory::Create(SystemAgentInterface& agent, void* storage,
                                          const ModuleInitialSettings& settings, ModulePinRecord& pins) {
  if (!SettingsFit(settings)) return kModuleInvalidSettings;
  if (!storage) return kModuleSuccess;  // nothing to build into
  QNAudioModule* module = Place(storage, agent);  // the base checks in; the module resets
  module->DescribePins(pins);
  return kModuleSuccess;
}

}  // namespace intel_adsp::qnaudio
