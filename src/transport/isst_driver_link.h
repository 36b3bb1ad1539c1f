#pragma once
// The link of the iSST transport to the effect module in the DSP driver: the wave
// filter's KS control, the pin on which the module answered, the module's id and type
// from the driver's module list, and the data-flow id of the endpoint it was found on.
#include <cstdint>

#include "platform/device_topology.h"
#include "platform/guid.h"
#include "transport/ks_messages.h"

namespace zq {

struct IsstDriverLink {
  platform::TopologyRef<platform::KsControl> ksControl;  // one reference, owned
  uint32_t pinId = 0;
  platform::Guid moduleId{};
  uint32_t moduleType = 0;  // 0 SFX, 1 MFX, 2 EFX
  platform::Guid dataFlowId = ks::kRenderDataFlowId;
};

// The data-flow id of the parameter messages: 1 (capture) gives the capture id,
// anything else the render id.
platform::Guid DataFlowIdOf(int32_t dataFlow);

// The 73-byte property of a parameter message (id 3) to this module.
ks::PPParameterProperty MakePPParameterProperty(const IsstDriverLink& link, uint32_t flags, uint32_t parameterId,
                                                uint8_t flag);

}  // namespace zq
