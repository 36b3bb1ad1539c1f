#pragma once
// The transport of the audio co-processor's (ACP) effect module: parameter blocks of
// up to 4092 bytes travel in the ACP property set of the driver's KS control.
#include <cstdint>
#include <memory>

#include "platform/device_topology.h"
#include "platform/guid.h"
#include "transport/audio_dsp_comm_ex.h"
#include "transport/ks_messages.h"

namespace zq {

// The status of a parameter message larger than the ACP data block (ERROR_BUFFER_OVERFLOW).
constexpr int32_t kStatusAcpDataTooBig = 111;

// The 48-byte property of an ACP parameter message.
ks::ACPProperty MakeACPParameterProperty(uint32_t flags, const platform::Guid& acpModuleId, uint32_t parameterId);

class AudioDspCommEx_ACP final : public AudioDspCommEx {
 public:
  // Searches the endpoints for the driver's control that answers the module status
  // query for `moduleId`; the simulation flag is ignored. Throws std::runtime_error
  // with "Loading error!", "Loading done, failed to find PP module!" or "ACP was not
  // found!" when no control is found.
  AudioDspCommEx_ACP(DBG_TRACE* trace, bool simulation, const platform::Guid& moduleId,
                     const platform::Guid& endpointId, int32_t dataFlow, std::unique_ptr<AudioDspCommLogger> logger);
  // Talks through a control found beforehand (one reference, taken over). A null
  // control fails as a search that ended without one.
  AudioDspCommEx_ACP(DBG_TRACE* trace, platform::TopologyRef<platform::KsControl> control,
                     std::unique_ptr<AudioDspCommLogger> logger);
  ~AudioDspCommEx_ACP() override;

  // Returns 0 and leaves the frames alone: the DSP processes the audio.
  int32_t ProcessAudio(const int32_t* input, int32_t* output, uint32_t frameCount) override;
  int32_t SetModuleParameter(uint32_t paramId, const void* data, uint32_t size) override;
  int32_t GetModuleParameter(PPParameterBlock* block, uint32_t paramId, uint8_t flag) override;

 private:
  void RequireControl();

  platform::TopologyRef<platform::KsControl> ksControl_;
  platform::Guid acpModuleId_ = ks::kACPModuleId;  // written into every parameter message
};

}  // namespace zq
