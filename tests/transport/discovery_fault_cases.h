#pragma once
// The search's failure exits, one case per call of the driver that can fail: where the
// fault sits in the laptop topology (LaptopTopology()), the call and its result, and
// what the search must make of it. Only data and the one function that writes a case
// into a topology, so that any program running the search against the emulated
// driver (the Linux test here, a Windows one against the driver's COM face) can run
// the same table.
//
// The laptop's walks, for reading the table:
//   render:  speakers' connector -> topology/speaker_out <- speaker_volume <- speaker_bridge
//            (offload pin read on the topology filter: no descriptor there)
//            -> wave/render_bridge <- audio_engine <- host_pin (offload pin read: 1)
//            -> wave filter: software-IO connectors on a path from host_pin: 0, 2; probed 0, 1, 2
//   capture: microphone's connector -> topology/mic_in -> mic_mux -> mic_bridge
//            -> wave/capture_bridge -> adc -> capture_pin -> wave filter: pin 4 (no module)
#include <cstdint>
#include <string>
#include <vector>

#include "discovery_fixture.h"

namespace zq::test {

struct DiscoveryFault {
  const char* name;
  // "" (the driver itself), "endpoint:NAME", "connector:ENDPOINT" (the endpoint's own
  // connector), "device:NAME" (a filter) or "part:DEVICE/PART".
  const char* target;
  const char* call;           // a fault knob of the emulated driver
  uint32_t failure;           // the HRESULT the call fails with
  int32_t dataFlow;           // 0 render, 1 capture
  const char* micMuxSelector;  // "input", "output" or null: a selector on the capture path
  std::vector<std::string> lines;  // expected in this order, other lines may come between
  int outcome;                     // FindDspModule's result: 0 found, 1 not found, -1 search error
  std::vector<uint32_t> pinsProbed;
};

inline void PrintTo(const DiscoveryFault& c, std::ostream* out) { *out << c.name; }

inline const std::vector<DiscoveryFault>& DiscoveryFaults() {
  static const std::vector<DiscoveryFault> cases = {
      // The endpoint itself: the whole search ends.
      {"EndpointItem", "endpoint:speakers", "Item", 0x80004005, 0, nullptr,
       {"next device", "Failed to get device from collection! Result: 0x80004005"}, -1, {}},
      {"EndpointPropertyStore", "endpoint:speakers", "OpenPropertyStore", 0x80070005, 0, nullptr,
       {"Current device id: {0.0.0.00000000}.{speakers}", "Failed to open device property store! Result: 0x80070005"},
       -1, {}},
      {"EndpointGuidText", "endpoint:speakers", "GetEndpointGuidText", 0x80070002, 0, nullptr,
       {"Failed to read device GUID! Result: 0x80070002"}, -1, {}},
      {"EndpointQuery", "endpoint:speakers", "QueryEndpoint", 0x80004002, 0, nullptr,
       {"Device GUID: {5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11", "Endpoint interface query failed! Result: 0x80004002"},
       -1, {}},
      {"EndpointConnector", "endpoint:speakers", "GetConnector", 0x80070057, 0, nullptr,
       {"GetConnector failed! Result: 0x80070057"}, -1, {}},

      // The walk to the software-IO connector: the endpoint ends, the search goes on.
      {"EndpointConnectorIsConnected", "connector:speakers", "IsConnected", 0x80004005, 0, nullptr,
       {"next connector", "Connector IsConnected failed! Result: 0x80004005", "Software IO connector not found!"}, 1,
       {}},
      {"UnconnectedConnectorType", "part:wave/host_pin", "GetType", 0x8000ffff, 0, nullptr,
       {"End of parts; replacing connector", "next connector", "Connector GetType failed! Result: 0x8000ffff",
        "Software IO connector not found!"},
       1, {}},
      {"ConnectedToQueryPart", "part:topology/speaker_out", "QueryPart", 0x80004002, 0, nullptr,
       {"Failed to query next connector IPart interface! Result: 0x80004002", "Software IO connector not found!"}, 1,
       {}},
      {"PartsCount", "part:topology/speaker_out", "GetCount", 0x80004005, 0, nullptr,
       {"Failed to retrieve count of the outgoing/incoming parts! Result: 0x80004005",
        "Failed to find connector part! Result: 0x80004005", "Software IO connector not found!"},
       1, {}},
      {"PartsItem", "part:topology/speaker_out", "GetPart", 0x80070057, 0, nullptr,
       {"Failed to retrieve next part from incoming parts! Result: 0x80070057",
        "Failed to find connector part! Result: 0x80070057", "Software IO connector not found!"},
       1, {}},
      {"PartType", "part:topology/speaker_volume", "GetPartType", 0x80004005, 0, nullptr,
       {"GetPartType failed! Result: 0x80004005", "Failed to find connector part! Result: 0x80004005",
        "Software IO connector not found!"},
       1, {}},
      // A failure below a subunit tries the subunit's siblings; with none left the
      // device does not match.
      {"QueryConnector", "part:topology/speaker_bridge", "QueryConnector", 0x80004002, 0, nullptr,
       {"End of parts; replacing connector", "Failed to query starting connector IPart interface! Result: 0x80004002",
        "Device does not match.", "Software IO connector not found!"},
       1, {}},
      {"SelectorLocalId", "part:topology/mic_in", "GetLocalId", 0x80004005, 1, "input",
       {"Calling IAudioInputSelector::Activate()...", "IPart interface GetLocalId failed! Result: 0x80004005",
        "Failed to find connector part! Result: 0x80004005", "Software IO connector not found!"},
       1, {}},
      {"OutputSelectorSelection", "part:topology/mic_mux", "SetSelection", 0x80070005, 1, "output",
       {"Failed to select output selector! Result: 0x80070005", "Failed to find connector part! Result: 0x80070005",
        "Software IO connector not found!"},
       1, {}},
      // A subunit whose selector cannot be reached is passed without selecting.
      {"InputSelectorUnavailable", "part:topology/mic_mux", "ActivateInputSelector", 0x80004002, 1, "input",
       {"Calling IAudioInputSelector::Activate()...", "End of parts; replacing connector", "end of connectors"}, 1,
       {4}},

      // The offload pin read (render) on the topology filter: a failure on the way to
      // the filter's control ends the walk below the subunit.
      {"OffloadReadTopologyObject", "part:topology/speaker_volume", "GetTopologyObject", 0x80004005, 0, nullptr,
       {"Trying to read offload pin id...", "Calling GetTopologyObject()...", "GetTopologyObject failed! Result: 0x80004005",
        "Device does not match.", "Software IO connector not found!"},
       1, {}},
      {"OffloadReadDeviceId", "device:topology", "GetDeviceId", 0x80004005, 0, nullptr,
       {"Calling GetDeviceId()...", "GetDeviceId failed! Result: 0x80004005", "Device does not match.",
        "Software IO connector not found!"},
       1, {}},
      {"OffloadReadDevice", "device:topology", "GetDevice", 0x80070490, 0, nullptr,
       {"DeviceId = TOPO", "Calling GetDevice()...", "GetDevice failed! Result: 0x80070490", "Device does not match.",
        "Software IO connector not found!"},
       1, {}},
      {"OffloadReadKsControl", "device:topology", "ActivateKsControl", 0x80004002, 0, nullptr,
       {"Calling IMMDevice::Activate()...", "Failed to activate IKsControl interface! Result: 0x80004002",
        "Device does not match.", "Software IO connector not found!"},
       1, {}},
      // A failed node id or descriptor read only asks for the software-IO connectors on
      // the way: the search goes on, and a failed descriptor's offload pin is not probed.
      {"OffloadReadNodeId", "part:topology/speaker_bridge", "GetLocalId", 0x80004005, 0, nullptr,
       {"Calling IPart::GetLocalId()...", "Warning, failed to retrieve node id! Result: 0x80004005", "DeviceId = WAVE",
        "Calling IKsCOntrol::KsProperty()...", "Testing PP API; comparing versions...", "Obtaining modules list..."},
       0, {0, 1}},
      {"OffloadReadDescriptor", "device:wave", "audioEngine", 0x80070032, 0, nullptr,
       {"DeviceId = WAVE", "Calling IKsCOntrol::KsProperty()...", "Warning, failed to retrieve pin id! Result: 0x80070032",
        "end of connectors"},
       1, {0, 2}},

      // The wave filter (capture: no offload pin read touches it before).
      {"WaveQueryPart", "part:wave/capture_pin", "QueryPart", 0x80004002, 1, nullptr,
       {"end of connectors", "Connector QueryInterfacet failed! Result: 0x80004002"}, 1, {}},
      {"WaveTopologyObject", "part:wave/capture_pin", "GetTopologyObject", 0x80004005, 1, nullptr,
       {"end of connectors", "GetTopologyObject failed! Result: 0x80004005"}, 1, {}},
      {"WaveConnectorCount", "device:wave", "GetConnectorCount", 0x80004005, 1, nullptr,
       {"end of connectors", "GetConnectorCount failed! Result: 0x80004005"}, 1, {}},
      // A connector the filter cannot hand out is passed over; a candidate that cannot
      // say its type or give its part ends the collection (pin 4 comes after host_pin).
      {"WaveConnectorItem", "device:wave", "GetConnector", 0x80070057, 1, nullptr,
       {"end of connectors", "Begging to look for a connector that supports PP API..."}, 1, {}},
      {"WaveCandidateType", "part:wave/host_pin", "GetType", 0x8000ffff, 1, nullptr,
       {"end of connectors", "Wave filter Connector GetType failed! Result: 0x8000ffff",
        "Begging to look for a connector that supports PP API..."},
       1, {}},
      {"WaveCandidateQueryPart", "part:wave/host_pin", "QueryPart", 0x80004002, 1, nullptr,
       {"end of connectors", "Software IO connector QueryInterfacet failed! Result: 0x80004002",
        "Begging to look for a connector that supports PP API..."},
       1, {}},
      {"WaveDeviceId", "device:wave", "GetDeviceId", 0x80004005, 1, nullptr,
       {"end of connectors", "GetDeviceId failed! Result: 0x80004005"}, 1, {}},
      {"WaveDevice", "device:wave", "GetDevice", 0x80070490, 1, nullptr,
       {"end of connectors", "Failed to retrieve wave filer device! Result: 0x80070490"}, 1, {}},
  };
  return cases;
}

// Writes the case's selector and fault into a copy of LaptopTopology().
inline void ApplyDiscoveryFault(json& topology, const DiscoveryFault& c) {
  if (c.micMuxSelector) PartOf(topology, "topology", "mic_mux")["selector"] = c.micMuxSelector;
  const std::string target = c.target;
  const size_t colon = target.find(':');
  const std::string kind = target.substr(0, colon == std::string::npos ? 0 : colon);
  const std::string name = colon == std::string::npos ? "" : target.substr(colon + 1);
  json* where = &topology;
  if (kind == "endpoint" || kind == "device") {
    where = &DeviceOf(topology, name);
  } else if (kind == "connector") {
    where = &DeviceOf(topology, name)["connector"];
  } else if (kind == "part") {
    const size_t slash = name.find('/');
    where = &PartOf(topology, name.substr(0, slash), name.substr(slash + 1));
  }
  (*where)["fail"][c.call] = c.failure;
}

}  // namespace zq::test
