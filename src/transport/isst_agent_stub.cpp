#include "transport/isst_agent_stub.h"

namespace zq {
namespace {

void IgnoreServiceCall(...) {}

const intel_adsp::SystemServiceTable g_systemServiceTable = {IgnoreServiceCall, nullptr};

}  // namespace

const intel_adsp::SystemServiceTable& ModuleSystemServiceTable() { return g_systemServiceTable; }

int32_t AudioDspCommEx_iSST::iSSTAgentStub::CheckIn(intel_adsp::ProcessingModuleFactoryInterface&,
                                                    intel_adsp::ModuleHandle&, uint32_t) {
  return 0;
}

void AudioDspCommEx_iSST::iSSTAgentStub::CheckIn(intel_adsp::ProcessingModuleInterface&, intel_adsp::ModuleHandle&) {}

const intel_adsp::SystemServiceTable* AudioDspCommEx_iSST::iSSTAgentStub::GetSystemService() {
  return &g_systemServiceTable;
}

intel_adsp::LogHandle& AudioDspCommEx_iSST::iSSTAgentStub::GetLogHandle() { return logHandle_; }

}  // namespace zq
