#pragma once
// The system agent of the in-process module: offers nothing. Check-ins succeed and
// do nothing, the service table's routine ignores every call, and the log handle is
// a field of the stub.
#include "module/module_framework.h"
#include "transport/audio_dsp_comm_isst.h"

namespace zq {

// The process-wide service table: a first routine that accepts any arguments and
// does nothing, and an empty second slot.
const intel_adsp::SystemServiceTable& ModuleSystemServiceTable();

class AudioDspCommEx_iSST::iSSTAgentStub final : public intel_adsp::SystemAgentInterface {
 public:
  int32_t CheckIn(intel_adsp::ProcessingModuleFactoryInterface& factory, intel_adsp::ModuleHandle& handle,
                  uint32_t moduleId) override;
  void CheckIn(intel_adsp::ProcessingModuleInterface& module, intel_adsp::ModuleHandle& handle) override;
  const intel_adsp::SystemServiceTable* GetSystemService() override;
  intel_adsp::LogHandle& GetLogHandle() override;

 private:
  intel_adsp::LogHandle logHandle_{};
};

}  // namespace zq
