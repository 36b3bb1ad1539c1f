#include "transport/simulated_module.h"

#include <new>

#include "chain/processing_format.h"
#include "module/qnaudio_factory.h"
#include "transport/isst_agent_stub.h"

namespace zq {

intel_adsp::ModuleInitialSettings SimulationInitialSettings() {
  intel_adsp::ModuleInitialSettings settings{};
  settings.cyclesPerChunk = 0;
  settings.inputBufferSize = 2048;
  settings.outputBufferSize = 2048;
  settings.memoryPages = 0;
  settings.samplingFrequency = kChainSampleRate;
  settings.bitDepth = 32;
  settings.channelMap = 0;
  settings.channelConfiguration = 1;
  settings.interleavingStyle = 0;
  settings.channelCount = 2;
  settings.validBitDepth = 32;
  settings.sampleType = 2;
  settings.reserved = 0;
  return settings;
}

void SimulatedModule::Create() {
  // The stub and the factory live only for the creation.
  AudioDspCommEx_iSST::iSSTAgentStub stub;
  intel_adsp::qnaudio::QNAudioModuleFactory factory(stub.GetSystemService(), stub.GetLogHandle());
  storage_.reset(new std::byte[kSimulatedModuleStorageBytes]);
  intel_adsp::ModulePinRecord pins{};
  const intel_adsp::ModuleStatus status = factory.Create(stub, storage_.get(), SimulationInitialSettings(), pins);
  // The factory accepts these settings; were it ever to refuse, the storage holds no
  // module and the transport answers as one without its module.
  module_ = status == intel_adsp::kModuleSuccess
                ? std::launder(reinterpret_cast<intel_adsp::qnaudio::QNAudioModule*>(storage_.get()))
                : nullptr;
}

}  // namespace zq
