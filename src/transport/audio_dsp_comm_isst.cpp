#include "transport/audio_dsp_comm_isst.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "diag/comm_logger.h"
#include "diag/trace_scope.h"

namespace zq {

using intel_adsp::FragmentPosition;

AudioDspCommEx_iSST::AudioDspCommEx_iSST(DBG_TRACE* trace, bool simulation, const platform::Guid& /*moduleId*/,
                                         const platform::Guid& /*endpointId*/, int32_t /*dataFlow*/,
                                         std::unique_ptr<AudioDspCommLogger> logger)
    : AudioDspCommEx(trace, std::move(logger)), simulation_(simulation) {
  CTraceFuncCall scope(Trace(), L"AudioDspCommEx_iSST");
  if (simulation_) {
    CreateSimulation();
    return;
  }
  // The module link to the driver's effect module comes from the endpoint discovery,
  // which this library does not have yet: the search ends in its error.
  static constexpr char kLoadingError[] = "Loading error!";
  Logger().Stream() << kLoadingError << std::endl;
  throw std::runtime_error(kLoadingError);
}

AudioDspCommEx_iSST::~AudioDspCommEx_iSST() = default;  // frees the module storage, no module call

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
  intel_adsp::qnaudio::QNAudioModule* module = simulated_.Module();
  if (!module) return kStatusFail;  // no module link either: nothing to send to
  size_t responseSize = 0;
  return static_cast<int32_t>(module->SetConfiguration(paramId, FragmentPosition::Single, size,
                                                       static_cast<const uint8_t*>(data), data ? size : 0, nullptr,
                                                       responseSize));
}

int32_t AudioDspCommEx_iSST::GetModuleParameter(PPParameterBlock* block, uint32_t paramId, uint8_t /*flag*/) {
  intel_adsp::qnaudio::QNAudioModule* module = simulated_.Module();
  if (!module) return kStatusFail;
  if (!block) return 0;
  // The module sets both sizes to 4; the block's size field keeps the request.
  uint32_t totalSize = block->size;
  size_t fragmentSize = std::min<size_t>(block->size, sizeof block->data);
  (void)module->GetConfiguration(paramId, FragmentPosition::Single, totalSize, block->data, fragmentSize);
  return 0;
}

}  // namespace zq
