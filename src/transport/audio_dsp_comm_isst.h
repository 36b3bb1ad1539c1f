#pragma once
// The transport of the Intel smart-sound DSP's effect module. Without simulation the
// module is reached through the PP property set of the driver's wave filter (the
// module link, found by the endpoint discovery). With the simulation flag the module
// runs in this process (the DSP module simulation): parameter writes and reads become
// the module's configuration writes and reads, and ProcessAudio runs the audio
// through it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/guid.h"
#include "transport/audio_dsp_comm_ex.h"
#include "transport/isst_driver_link.h"
#include "transport/simulated_module.h"

namespace zq {

class AudioDspCommEx_iSST final : public AudioDspCommEx {
 public:
  class iSSTAgentStub;

  // Without simulation, throws std::runtime_error with "Loading error!" or "Loading
  // done, failed to find PP module!" when the search finds no pin that answers.
  AudioDspCommEx_iSST(DBG_TRACE* trace, bool simulation, const platform::Guid& moduleId,
                      const platform::Guid& endpointId, int32_t dataFlow, std::unique_ptr<AudioDspCommLogger> logger);
  // Talks through a module link found beforehand (taken over). A link without a KS
  // control fails as a search that found nothing.
  AudioDspCommEx_iSST(DBG_TRACE* trace, std::unique_ptr<IsstDriverLink> link, std::unique_ptr<AudioDspCommLogger> logger);
  ~AudioDspCommEx_iSST() override;

  int32_t ProcessAudio(const int32_t* input, int32_t* output, uint32_t frameCount) override;
  // Sizes above the block's 64000 data bytes are refused with E_INVALIDARG before
  // anything is sent, in both directions.
  int32_t SetModuleParameter(uint32_t paramId, const void* data, uint32_t size) override;
  int32_t GetModuleParameter(PPParameterBlock* block, uint32_t paramId, uint8_t flag) override;

  const IsstDriverLink* Link() const { return link_.get(); }
  const SimulatedModule& Simulated() const { return simulated_; }
  // Parameter blocks handed to the simulated module (one per SetModuleParameter call).
  uint64_t Transfers() const { return transfers_.load(std::memory_order_relaxed); }

 private:
  void CreateSimulation();
  int32_t SendToDriver(uint32_t paramId, const void* data, uint32_t size);
  int32_t ReadFromDriver(PPParameterBlock* block, uint32_t paramId, uint8_t flag);

  std::unique_ptr<IsstDriverLink> link_;  // null in simulation
  SimulatedModule simulated_;       // empty without simulation
  bool simulation_;
  std::atomic<uint64_t> transfers_{0};
};

}  // namespace zq
