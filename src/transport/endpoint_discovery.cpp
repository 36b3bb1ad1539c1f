#include "transport/endpoint_discovery.h"

namespace zq {

// In progress: the walk over the topology seam lands next; until then the search
// reports an error, as the transports did before it existed.
int FindDspModule(const platform::Guid&, const platform::Guid&, int32_t&, platform::TopologyRef<platform::KsControl>& ksControl,
                  uint32_t& pinId, uint32_t& moduleType, std::ostream&, DspModuleProbe) {
  ksControl.Reset();
  pinId = 0;
  moduleType = 0;
  return kDspModuleSearchError;
}

int WalkParts(int32_t, platform::TopologyPart*, platform::TopologyRef<platform::TopologyPart>&,
              platform::TopologyRef<platform::TopologyConnector>&, platform::AudioDeviceEnumerator&, uint8_t&,
              std::set<uint32_t>&, std::ostream&) {
  return 1;
}

}  // namespace zq
