#include "transport/endpoint_discovery.h"

#include <string>

#include "platform/text.h"
#include "transport/discovery_log.h"
#include "transport/dsp_module_probe.h"
#include "transport/part_walk.h"

namespace zq {

using platform::HResult;
using platform::TopologyRef;
namespace dlog = discovery_log;

namespace {

// CO_E_CLASSSTRING: the endpoint's GUID text is no GUID.
constexpr HResult kBadGuidText = static_cast<HResult>(0x800401F3);

// Lives for one FindDspModule call, since its references borrow that call's arguments and
// enumerator. FindDspModule initialises it by position, so a new or moved field must be matched
// there.
struct SearchState {
  const platform::Guid& moduleId;
  DspModuleProbe probe;
  platform::AudioDeviceEnumerator& enumerator;
  std::ostream& log;
  std::set<uint32_t> pinSet;  // kept across endpoints: earlier pins are probed again later
  // The result once a pin qualified.
  TopologyRef<platform::KsControl> chosen;
  uint32_t pinId = 0;
  uint32_t moduleType = 0;
};

// How one endpoint ended.
enum class EndpointOutcome { Qualified, Skipped, SearchError };

// Follows the endpoint's connector through the driver's topology to the wave
// filter's software-IO connector. False when the endpoint ends on the way (logged).
bool WalkToSoftwareIO(SearchState& search, int32_t dataFlow, TopologyRef<platform::TopologyConnector>& connector,
                      TopologyRef<platform::TopologyPart>& reachedPart, uint8_t& collectFlag) {
  std::ostream& log = search.log;
  // Each round crosses one link, from the connector to the part on its other side. The loop
  // advances only through WalkParts, which is handed `connector` and `reachedPart`; nothing else
  // here changes them.
  for (;;) {
    dlog::Line(log, "next connector");
    bool connected = false;
    HResult result = connector->IsConnected(&connected);
    if (result < 0) {
      dlog::Failure(log, "Connector IsConnected failed!", result);
      return false;
    }
    // The type is asked only of an unconnected connector, so a connected one is followed further
    // whatever its type.
    if (!connected) {
      platform::ConnectorType type{};
      result = connector->GetType(&type);
      if (result < 0) {
        dlog::Failure(log, "Connector GetType failed!", result);
        return false;
      }
      if (type == platform::ConnectorType::SoftwareIO) return true;
    }
    // The two ids are only reported; a connector that cannot say stays empty here and
    // fails at GetConnectedTo below.
    std::wstring connectorId, deviceId;
    (void)connector->GetConnectorIdConnectedTo(&connectorId);
    (void)connector->GetDeviceIdConnectedTo(&deviceId);
    log << "----- Connector details! ConnectorIdConnectedTo: " << platform::WideToUtf8(connectorId)
        << " DeviceIdConnectedTo: " << platform::WideToUtf8(deviceId) << std::endl;
    TopologyRef<platform::TopologyConnector> other;
    result = connector->GetConnectedTo(other.Put());
    if (result < 0) {
      dlog::Failure(log, "Connector GetConnectedTo failed!", result);
      return false;
    }
    TopologyRef<platform::TopologyPart> part;
    result = other->QueryPart(part.Put());
    if (result < 0) {
      dlog::Failure(log, "Failed to query next connector IPart interface!", result);
      return false;
    }
    // 1 and negative values end the endpoint; with 0 the next round starts from whatever
    // `connector` then holds. The flag and the pin set are handed on too, and OpenWaveFilter reads
    // the flag afterwards.
    const int walked =
        WalkParts(dataFlow, part.Get(), reachedPart, connector, search.enumerator, collectFlag, search.pinSet, log);
    if (walked == 1) {
      dlog::Line(log, "Device does not match.");
      return false;
    }
    if (walked < 0) {
      dlog::Failure(log, "Failed to find connector part!", walked);
      return false;
    }
  }
}

// From the software-IO connector to the wave filter's topology: adds the filter's
// software-IO connectors on a signal path from the reached part to the pin set when
// the walk asked for them, and opens the filter's KS control. False ends the endpoint.
bool OpenWaveFilter(SearchState& search, platform::TopologyConnector& connector, platform::TopologyPart* reachedPart,
                    uint8_t collectFlag, TopologyRef<platform::KsControl>& control) {
  std::ostream& log = search.log;
  dlog::Line(log, "end of connectors");
  platform::ConnectorType type{};
  HResult result = connector.GetType(&type);
  if (result < 0) {
    dlog::Failure(log, "IConnector GetType failed!", result);
    return false;
  }
  // WalkToSoftwareIO returns true only on a software-IO connector, so this matters only if another
  // caller passes a different one.
  if (type != platform::ConnectorType::SoftwareIO) {
    dlog::Line(log, "Unexpected connector type!");
    return false;
  }
  TopologyRef<platform::TopologyPart> part;
  result = connector.QueryPart(part.Put());
  if (result < 0) {
    dlog::Failure(log, "Connector QueryInterfacet failed!", result);
    return false;
  }
  TopologyRef<platform::DeviceTopology> waveFilter;
  result = part->GetTopologyObject(waveFilter.Put());
  if (result < 0) {
    dlog::Failure(log, "GetTopologyObject failed!", result);
    return false;
  }
  uint32_t count = 0;
  result = waveFilter->GetConnectorCount(&count);
  if (result < 0) {
    dlog::Failure(log, "GetConnectorCount failed!", result);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    TopologyRef<platform::TopologyConnector> candidate;
    // A connector that cannot be fetched is passed over without a log line.
    if (waveFilter->GetConnector(i, candidate.Put()) < 0 || !candidate) continue;
    platform::ConnectorType candidateType{};
    result = candidate->GetType(&candidateType);
    if (result < 0) {
      dlog::Failure(log, "Wave filter Connector GetType failed!", result);
      // Leaves the loop but not the function: the control is still opened, and the pins gathered
      // so far are still probed.
      break;
    }
    if (candidateType != platform::ConnectorType::SoftwareIO) continue;
    TopologyRef<platform::TopologyPart> candidatePart;
    result = candidate->QueryPart(candidatePart.Put());
    if (result < 0) {
      dlog::Failure(log, "Software IO connector QueryInterfacet failed!", result);
      break;
    }
    TopologyRef<platform::TopologyPartsList> path;
    // Tests whether the reached part and this connector belong to one signal path. A failed query
    // rules out this connector alone, and the loop goes on to the next.
    result = waveFilter->GetSignalPath(reachedPart, candidatePart.Get(), true, path.Put());
    if (result < 0) {
      dlog::Failure(log, "GetSignalPath call failed!", result);
      continue;
    }
    // With a flag other than 1 the loop adds nothing, and ProbePins works with the ids already in
    // the set.
    if (!path || collectFlag != 1) continue;
    uint32_t localId = 0;
    result = candidatePart->GetLocalId(&localId);
    if (result < 0) {
      dlog::Failure(log, "Failed to read connector local id!", result);
      continue;
    }
    // Only the low 16 bits make the pin id: a local id of 0x20003 gives pin 3. A second connector
    // with the same low bits adds nothing, as the set keeps one copy.
    search.pinSet.insert(localId & 0xFFFF);
  }

  std::wstring deviceId;
  result = waveFilter->GetDeviceId(&deviceId);
  if (result < 0) {
    dlog::Failure(log, "GetDeviceId failed!", result);
    return false;
  }
  TopologyRef<platform::AudioDevice> device;
  // The KS control belongs to the device that owns the wave filter, not to the endpoint the walk
  // began at, so that device is looked up by the id of the filter's topology.
  result = search.enumerator.GetDevice(deviceId, device.Put());
  if (result < 0) {
    dlog::Failure(log, "Failed to retrieve wave filer device!", result);
    return false;
  }
  result = device->ActivateKsControl(control.Put());
  if (result < 0) {
    dlog::Failure(log, "Activate ks control failed!", result);
    return false;
  }
  return true;
}

// Probes the pins in ascending order on the candidate control; the first that
// qualifies fixes the result.
bool ProbePins(SearchState& search, TopologyRef<platform::KsControl>& control) {
  std::ostream& log = search.log;
  dlog::Line(log, search.probe == DspModuleProbe::ACP ? "Looking for a connector that supports ACP..."
                                                      : "Begging to look for a connector that supports PP API...");
  // An empty set means no probe at all, for ACP too, although its query names no pin. With ACP
  // each round repeats the same query, so normally the lowest pin is the one recorded.
  for (const uint32_t pin : search.pinSet) {
    log << "Using pin id: " << pin << std::endl;
    // Kept local so that a pin that fails leaves no type behind in the search; for ACP it stays 0.
    uint32_t moduleType = 0;
    const bool qualifies = search.probe == DspModuleProbe::ACP
                               ? ProbeACPModule(*control, search.moduleId, log)
                               : ProbePPModule(*control, pin, search.moduleId, moduleType, log);
    if (qualifies) {
      // The control is given away here, so the loop must not probe with it again; the return below
      // sees to that.
      search.chosen = std::move(control);
      search.pinId = pin;
      search.moduleType = moduleType;
      return true;
    }
  }
  return false;
}

// Steps through one endpoint: its id and GUID, its data flow, the walk to the wave
// filter and the probes. Failures on the endpoint itself abort the search.
EndpointOutcome ExamineEndpoint(SearchState& search, platform::AudioDeviceCollection& devices, uint32_t index,
                                const platform::Guid& endpointId, int32_t& dataFlow) {
  std::ostream& log = search.log;
  dlog::Line(log, "*********************************");
  dlog::Line(log, "next device");
  TopologyRef<platform::AudioDevice> device;
  HResult result = devices.Item(index, device.Put());
  // Errors from here to the GUID conversion end the search even when this is not the endpoint
  // asked for, because the comparison needs the GUID first. If the wanted endpoint is third and
  // the first has no readable GUID, the third is never reached.
  if (result < 0) {
    dlog::Failure(log, "Failed to get device from collection!", result);
    return EndpointOutcome::SearchError;
  }
  std::wstring id;
  result = device->GetId(&id);
  if (result < 0) {
    dlog::Failure(log, "Failed to get device id!", result);
    return EndpointOutcome::SearchError;
  }
  log << "Current device id: " << platform::WideToUtf8(id) << std::endl;

  TopologyRef<platform::DevicePropertyStore> properties;
  result = device->OpenPropertyStore(properties.Put());
  if (result < 0) {
    dlog::Failure(log, "Failed to open device property store!", result);
    return EndpointOutcome::SearchError;
  }
  std::wstring guidText;
  result = properties->GetEndpointGuidText(&guidText);
  if (result < 0) {
    dlog::Failure(log, "Failed to read device GUID!", result);
    return EndpointOutcome::SearchError;
  }
  const std::optional<platform::Guid> guid = platform::ParseGuid(guidText);
  if (!guid) {
    dlog::Failure(log, "Failed to convert device GUID!", kBadGuidText);
    return EndpointOutcome::SearchError;
  }
  log << "Device GUID: " << dlog::GuidText(*guid) << std::endl;
  // A zero endpointId accepts every endpoint. A skipped endpoint leaves before its flow is read,
  // so `dataFlow` keeps its earlier value.
  if (!endpointId.IsZero() && !(endpointId == *guid)) return EndpointOutcome::Skipped;

  TopologyRef<platform::AudioEndpoint> endpoint;
  result = device->QueryEndpoint(endpoint.Put());
  if (result < 0) {
    dlog::Failure(log, "Endpoint interface query failed!", result);
    return EndpointOutcome::SearchError;
  }
  platform::AudioDataFlow flow{};
  result = endpoint->GetDataFlow(&flow);
  if (result < 0) {
    dlog::Failure(log, "GetDataFlow failed!", result);
    return EndpointOutcome::SearchError;
  }
  // Overwrites the caller's request with the endpoint's own flow, which WalkParts needs: a request
  // for all flows (2) becomes the flow of this one endpoint.
  dataFlow = static_cast<int32_t>(flow);

  TopologyRef<platform::DeviceTopology> topology;
  result = device->ActivateDeviceTopology(topology.Put());
  if (result < 0) {
    dlog::Failure(log, "Device activation failed!", result);
    return EndpointOutcome::SearchError;
  }
  TopologyRef<platform::TopologyConnector> connector;
  // An endpoint device's topology has a single connector, number 0, which leads to the adapter's
  // topology.
  result = topology->GetConnector(0, connector.Put());
  if (result < 0) {
    dlog::Failure(log, "GetConnector failed!", result);
    return EndpointOutcome::SearchError;
  }

  // Starts at 0 for each endpoint, unlike the pin set, so a flag raised on one endpoint does not
  // make the next one collect pins.
  uint8_t collectFlag = 0;
  TopologyRef<platform::TopologyPart> reachedPart;
  if (!WalkToSoftwareIO(search, dataFlow, connector, reachedPart, collectFlag)) {
    dlog::Line(log, "Software IO connector not found!");
    return EndpointOutcome::Skipped;
  }
  TopologyRef<platform::KsControl> control;
  if (!OpenWaveFilter(search, *connector, reachedPart.Get(), collectFlag, control)) return EndpointOutcome::Skipped;
  return ProbePins(search, control) ? EndpointOutcome::Qualified : EndpointOutcome::Skipped;
}

}  // namespace

int FindDspModule(const platform::Guid& moduleId, const platform::Guid& endpointId, int32_t& dataFlow,
                  TopologyRef<platform::KsControl>& ksControl, uint32_t& pinId, uint32_t& moduleType,
                  std::ostream& log, DspModuleProbe probe) {
  // Cleared before the first step that can fail, so an error or an empty search leaves no control
  // or pin of an earlier call. `dataFlow` is input as well and is not reset.
  ksControl.Reset();
  pinId = 0;
  moduleType = 0;

  TopologyRef<platform::AudioDeviceEnumerator> enumerator;
  HResult result = platform::CreateAudioDeviceEnumerator(enumerator.Put());
  // A success that delivers no enumerator counts as an error too and is logged as a null pointer
  // result, since the code below dereferences it.
  if (result < 0 || !enumerator) {
    // COM stays as the caller set it up: uninitialising it here would take away an
    // initialisation that belongs to the caller (the host's thread).
    dlog::Failure(log, "Failed to initialize COM device interface!", result < 0 ? result : platform::hresult::kPointer);
    return kDspModuleSearchError;
  }
  if (!endpointId.IsZero()) log << "Chosen Device GUID: " << dlog::GuidText(endpointId) << std::endl;

  TopologyRef<platform::AudioDeviceCollection> devices;
  // Values other than 1 and 2 select the render endpoints, so 0 does, and so would -1.
  const platform::AudioDataFlow requested = dataFlow == 1 ? platform::AudioDataFlow::Capture
                                                          : dataFlow == 2 ? platform::AudioDataFlow::All
                                                                          : platform::AudioDataFlow::Render;
  // The list is fixed here from the requested flow; later changes to `dataFlow` do not alter which
  // endpoints are visited.
  result = enumerator->EnumAudioEndpoints(requested, platform::kDeviceStateActive, devices.Put());
  if (result < 0) {
    dlog::Failure(log, "EnumAudioEndpoints failed!", result);
    return kDspModuleSearchError;
  }
  uint32_t count = 0;
  result = devices->GetCount(&count);
  if (result < 0) {
    dlog::Failure(log, "GetCount for devices list failed!", result);
    return kDspModuleSearchError;
  }
  log << "Devices count: " << count << std::endl;

  SearchState search{moduleId, probe, *enumerator, log, {}, {}, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    // After a match the loop stops at once, so `dataFlow` still holds the flow of the matching
    // endpoint. AudioDspCommEx_iSST derives its data-flow id from it.
    const EndpointOutcome outcome = ExamineEndpoint(search, *devices, i, endpointId, dataFlow);
    if (outcome == EndpointOutcome::SearchError) return kDspModuleSearchError;
    if (outcome == EndpointOutcome::Qualified) break;
  }
  // Reached when no endpoint qualified, including when the list was empty. `dataFlow` may by then
  // hold the flow of the last endpoint examined instead of the request.
  if (!search.chosen) return kDspModuleNotFound;
  // The control, pin and type are handed over together and only on success, so a caller that sees
  // another result finds them cleared.
  ksControl = std::move(search.chosen);
  pinId = search.pinId;
  moduleType = search.moduleType;
  return kDspModuleFound;
}

}  // namespace zq
