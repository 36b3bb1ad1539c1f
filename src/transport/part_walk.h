#pragma once
// The endpoint search's walk through the driver's topology: from a part along the
// signal towards the next connector, switching selectors on the way and, for render,
// reading the audio engine's offload pin on the filter that holds the connector.
#include <cstdint>
#include <ostream>
#include <set>

#include "platform/device_topology.h"

namespace zq {

// One step of the walk from `startPart` along the parts that follow it (outgoing for
// capture, incoming otherwise). Returns 0 when it reached a connector (`connector` and
// `reachedPart` now refer to it), 1 when it ended without one, or a negative HRESULT.
// On the way it switches selectors towards the start part and, for render, adds the
// audio engine's offload pin to `pinSet`; `collectFlag` becomes 1 when the wave
// filter's software-IO connectors must supply the pins instead.
int WalkParts(int32_t dataFlow, platform::TopologyPart* startPart, platform::TopologyRef<platform::TopologyPart>& reachedPart,
              platform::TopologyRef<platform::TopologyConnector>& connector, platform::AudioDeviceEnumerator& enumerator,
              uint8_t& collectFlag, std::set<uint32_t>& pinSet, std::ostream& log);

}  // namespace zq
