#include "transport/audio_dsp_comm_isst.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>

#include "diag/comm_logger.h"
#include "diag/trace_scope.h"
#include "transport/discovery_log.h"
#include "transport/endpoint_discovery.h"

namespace zq {

using intel_adsp::FragmentPosition;


AudioDspCommEx_iSST::AudioDspCommEx_iSST(DBG_TRACE* trace, bool simulation, const platform::Guid& moduleId,
                                         const platform::Guid& endpointId, int32_t dataFlow,
                                         std::unique_ptr<AudioDspCommLogger> logger)
    : AudioDspCommEx(trace, std::move(logger)), simulation_(simulation) {
  CTraceFuncCall scope(Trace(), L"AudioDspCommEx_iSST");
  if (simulation_) {
    CreateSimulation();
    return;
  }
  link_ = std::make_unique<IsstDriverLink>();
  link_->moduleId = moduleId;
  const int result = FindDspModule(moduleId, endpointId, dataFlow, link_->ksControl, link_->pinId, link_->moduleType,
                                   Logger().Stream(), DspModuleProbe::PP);
  FailUnlessFound(result);
  // The flow as the search left it: that of the endpoint the module was found on.
  link_->dataFlowId = DataFlowIdOf(dataFlow);
}

AudioDspCommEx_iSST::AudioDspCommEx_iSST(DBG_TRACE* trace, std::unique_ptr<IsstDriverLink> link,
                                         std::unique_ptr<AudioDspCommLogger> logger)
    : AudioDspCommEx(trace, std::move(logger)), link_(std::move(link)), simulation_(false) {
  CTraceFuncCall scope(Trace(), L"AudioDspCommEx_iSST");
  if (!link_ || !link_->ksControl) FailConstruction(kModuleNotFoundText);
}

// Frees the module storage (no module call) or releases the link's KS control.
AudioDspCommEx_iSST::~AudioDspCommEx_iSST() = default;

void AudioDspCommEx_iSST::CreateSimulation() {
  ZQ_TRACE(Trace(), L"Creating DSP module simulation...\n");
  simulated_.Create();
  ZQ_TRACE(Trace(), L"Done.\n");
}

int32_t AudioDspCommEx_iSST::ProcessAudio(const int32_t* input, int32_t* output, uint32_t frameCount) {
  intel_adsp::qnaudio::QNAudioModule* module = simulated_.Module();
  if (!simulation_ || !module) return 0;
  const size_t bytes = size_t{frameCount} * 2 * sizeof(int32_t);
  const intel_adsp::InputStreamBuffer in{reinterpret_cast<const uint8_t*>(input), bytes, false};
  intel_adsp::OutputStreamBuffer out{reinterpret_cast<uint8_t*>(output), bytes};
  return static_cast<int32_t>(module->Process(&in, &out));
}

int32_t AudioDspCommEx_iSST::SetModuleParameter(uint32_t paramId, const void* data, uint32_t size) {
  // Beyond the block the driver takes; the simulation holds to the same limit.
  if (size > kParameterBlockDataBytes) return kStatusInvalidArgument;
  if (!data && size) return kStatusPointer;
  if (link_) return SendToDriver(paramId, data, size);
  intel_adsp::qnaudio::QNAudioModule* module = simulated_.Module();
  if (!module) return kStatusFail;  // neither a link nor a module: nothing to send to
  transfers_.fetch_add(1, std::memory_order_relaxed);
  size_t responseSize = 0;
  return static_cast<int32_t>(module->SetConfiguration(paramId, FragmentPosition::Single, size,
                                                       static_cast<const uint8_t*>(data), size, nullptr,
                                                       responseSize));
}

int32_t AudioDspCommEx_iSST::GetModuleParameter(PPParameterBlock* block, uint32_t paramId, uint8_t flag) {
  // A size beyond the block: nothing holds the answer, in the driver and the simulation form alike.
  if (block && block->size > kParameterBlockDataBytes) return kStatusInvalidArgument;
  if (link_) return ReadFromDriver(block, paramId, flag);
  intel_adsp::qnaudio::QNAudioModule* module = simulated_.Module();
  if (!module) return kStatusFail;
  if (!block) return 0;
  // The module sets both sizes to 4; the block's size field keeps the request.
  uint32_t totalSize = block->size;
  size_t fragmentSize = std::min<size_t>(block->size, sizeof block->data);
  (void)module->GetConfiguration(paramId, FragmentPosition::Single, totalSize, block->data, fragmentSize);
  return 0;
}

int32_t AudioDspCommEx_iSST::SendToDriver(uint32_t paramId, const void* data, uint32_t size) {
  std::ostream& log = Logger().Stream();
  log << "Setting parameter data..." << std::endl;
  log << paramId << ", " << size << ", " << link_->pinId << ", " << link_->moduleType << std::endl;
  log << discovery_log::GuidText(link_->moduleId) << std::endl;
  // The driver always takes the whole block: the data, then zeros. Too large for the
  // parameterization thread's stack, so it lives on the heap for the call.
  std::unique_ptr<PPParameterBlock> block(new (std::nothrow) PPParameterBlock());
  if (!block) return kStatusOutOfMemory;
  block->size = size;
  if (size) std::memcpy(block->data, data, size);
  ks::PPParameterProperty property = MakePPParameterProperty(*link_, ks::kPropertySet, paramId, 0);
  uint32_t returned = 0;
  return link_->ksControl->KsProperty(&property, sizeof property, block.get(), sizeof *block, &returned);
}

int32_t AudioDspCommEx_iSST::ReadFromDriver(PPParameterBlock* block, uint32_t paramId, uint8_t flag) {
  if (!block) return kStatusPointer;
  ks::PPParameterProperty property = MakePPParameterProperty(*link_, ks::kPropertyGet, paramId, flag);
  uint32_t returned = 0;
  return link_->ksControl->KsProperty(&property, sizeof property, block, sizeof *block, &returned);
}

}  // namespace zq
