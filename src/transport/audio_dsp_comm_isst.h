#pragma once
// The transport of the Intel smart-sound DSP's effect module. With the simulation flag
// the module runs in this process (the DSP module simulation): parameter writes and
// reads become the module's configuration writes and reads, and ProcessAudio runs the
// audio through it.
#include <cstdint>
#include <memory>

#include "platform/guid.h"
#include "transport/audio_dsp_comm_ex.h"
#include "transport/simulated_module.h"

namespace zq {

class AudioDspCommEx_iSST final : public AudioDspCommEx {
 public:
  class iSSTAgentStub;

  // Without simulation the module is reached through the endpoint discovery; until
  // this library has it, construction fails with "Loading error!".
  AudioDspCommEx_iSST(DBG_TRACE* trace, bool simulation, const platform::Guid& moduleId,
                      const platform::Guid& endpointId, int32_t dataFlow, std::unique_ptr<AudioDspCommLogger> logger);
  ~AudioDspCommEx_iSST() override;

  int32_t ProcessAudio(const int32_t* input, int32_t* output, uint32_t frameCount) override;
  int32_t SetModuleParameter(uint32_t paramId, const void* data, uint32_t size) override;
  int32_t GetModuleParameter(PPParameterBlock* block, uint32_t paramId, uint8_t flag) override;

  bool Simulation() const { return simulation_; }

 private:
  void CreateSimulation();

  SimulatedModule simulated_;  // empty without simulation
  bool simulation_;
};

}  // namespace zq
