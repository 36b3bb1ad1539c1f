#pragma once
// The search for the DSP module on the audio endpoints: it walks each active endpoint
// of the requested data flow through the driver's topology to the wave filter's
// software-IO connector, collects candidate pins on the way, opens the wave filter's
// KS control and probes the pins until the module answers. Progress and failures go
// to `log`, one line per message, each ended with a line break and a flush.
#include <cstdint>
#include <ostream>
#include <set>

#include "platform/device_topology.h"
#include "platform/guid.h"

namespace zq {

enum class DspModuleProbe {
  PP,   // iSST effect module: interface version 1 and the module in the pin's module list
  ACP,  // audio co-processor: the module status query for the module succeeds
};

// Result of FindDspModule: 0 found, 1 searched everything without finding, -1 error.
constexpr int kDspModuleFound = 0;
constexpr int kDspModuleNotFound = 1;
constexpr int kDspModuleSearchError = -1;

// `endpointId` all zero: any endpoint of the flow. `dataFlow` (0 render, 1 capture)
// selects the endpoints and is overwritten with the flow of every endpoint examined.
// `ksControl` is released on entry and receives the chosen control (one reference) on
// success; `pinId` and `moduleType` (PP: the list entry's type; ACP: 0) likewise.
int FindDspModule(const platform::Guid& moduleId, const platform::Guid& endpointId, int32_t& dataFlow,
                  platform::TopologyRef<platform::KsControl>& ksControl, uint32_t& pinId, uint32_t& moduleType,
                  std::ostream& log, DspModuleProbe probe);

}  // namespace zq
