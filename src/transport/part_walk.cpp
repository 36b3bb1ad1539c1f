#include "transport/part_walk.h"

#include <cstring>

#include "platform/text.h"
#include "transport/discovery_log.h"
#include "transport/ks_messages.h"

namespace zq {

using platform::AudioSelector;
using platform::HResult;
using platform::TopologyRef;
namespace dlog = discovery_log;

namespace {

// Points the selector of a subunit at the part the walk came from, so that the signal
// path through a multiplexer is switched towards the endpoint. Input selectors first;
// a subunit that offers neither is passed without selecting. Returns a failure only.
HResult SelectTowards(platform::TopologyPart& subunit, platform::TopologyPart& startPart, std::ostream& out) {
  dlog::Line(out, "Calling IAudioInputSelector::Activate()...");
  TopologyRef<AudioSelector> selector;
  const char* selectFailure = "Failed to select input selector!";
  const char* activated = "Input selector activated";
  if (subunit.ActivateInputSelector(selector.Put()) < 0 || !selector) {
    if (subunit.ActivateOutputSelector(selector.Put()) < 0 || !selector) return platform::hresult::kOk;
    selectFailure = "Failed to select output selector!";
    activated = "Output selector activated";
  }
  uint32_t localId = 0;
  HResult result = startPart.GetLocalId(&localId);
  if (result < 0) {
    dlog::Failure(out, "IPart interface GetLocalId failed!", result);
    return result;
  }
  result = selector->SetSelection(localId);
  if (result < 0) {
    dlog::Failure(out, selectFailure, result);
    return result;
  }
  dlog::Line(out, activated);
  return platform::hresult::kOk;
}

// Render: the audio engine descriptor of the filter that holds `connectorPart` names
// the offload pin. Returns a failure of the way to the filter's control; a failed
// read of the local id or the descriptor only sets the collect flag.
HResult ReadOffloadPin(platform::TopologyPart& startPart, platform::TopologyPart& connectorPart,
                       platform::AudioDeviceEnumerator& enumerator, uint8_t& collectFlag, std::set<uint32_t>& pinSet,
                       std::ostream& out) {
  dlog::Line(out, "Trying to read offload pin id...");
  dlog::Line(out, "Calling GetTopologyObject()...");
  TopologyRef<platform::DeviceTopology> topology;
  HResult result = startPart.GetTopologyObject(topology.Put());
  if (result < 0) {
    dlog::Failure(out, "GetTopologyObject failed!", result);
    return result;
  }
  dlog::Line(out, "Calling GetDeviceId()...");
  std::wstring deviceId;
  result = topology->GetDeviceId(&deviceId);
  if (result < 0) {
    dlog::Failure(out, "GetDeviceId failed!", result);
    return result;
  }
  out << "DeviceId = " << platform::WideToUtf8(deviceId) << std::endl;
  dlog::Line(out, "Calling GetDevice()...");
  TopologyRef<platform::AudioDevice> device;
  result = enumerator.GetDevice(deviceId, device.Put());
  if (result < 0) {
    dlog::Failure(out, "GetDevice failed!", result);
    return result;
  }
  dlog::Line(out, "Calling IMMDevice::Activate()...");
  TopologyRef<platform::KsControl> control;
  result = device->ActivateKsControl(control.Put());
  if (result < 0) {
    dlog::Failure(out, "Failed to activate IKsControl interface!", result);
    return result;
  }
  dlog::Line(out, "Calling IPart::GetLocalId()...");
  uint32_t localId = 0;
  result = connectorPart.GetLocalId(&localId);
  if (result < 0) {
    dlog::Failure(out, "Warning, failed to retrieve node id!", result);
    collectFlag = 1;
    return platform::hresult::kOk;
  }
  dlog::Line(out, "Calling IKsCOntrol::KsProperty()...");
  ks::NodeProperty property{};
  property.property.set = ks::kAudioEnginePropertySet;
  property.property.id = ks::kAudioEngineDescriptor;
  property.property.flags = ks::kPropertyTopology | ks::kPropertyGet;
  property.nodeId = localId & 0xFFFF;
  ks::AudioEngineDescriptor descriptor{};
  uint32_t returned = 0;
  result = control->KsProperty(&property, sizeof property, &descriptor, sizeof descriptor, &returned);
  if (result < 0) {
    dlog::Failure(out, "Warning, failed to retrieve pin id!", result);
    collectFlag = 1;
  } else {
    pinSet.insert(descriptor.offloadPinId);
  }
  return platform::hresult::kOk;
}

}  // namespace

int WalkParts(int32_t dataFlow, platform::TopologyPart* startPart, TopologyRef<platform::TopologyPart>& reachedPart,
              TopologyRef<platform::TopologyConnector>& connector, platform::AudioDeviceEnumerator& enumerator,
              uint8_t& collectFlag, std::set<uint32_t>& pinSet, std::ostream& out) {
  if (!startPart) return platform::hresult::kPointer;
  const bool capture = dataFlow == 1;
  TopologyRef<platform::TopologyPartsList> parts;
  HResult result = capture ? startPart->EnumPartsOutgoing(parts.Put()) : startPart->EnumPartsIncoming(parts.Put());
  if (result < 0) {
    out << "EnumParts failed. Result: " << dlog::ResultText(result) << " This is error is expected." << std::endl;
    return 1;
  }
  if (!parts) {
    dlog::Line(out, "No parts were found!");
    return 1;
  }
  uint32_t count = 0;
  result = parts->GetCount(&count);
  if (result < 0) {
    dlog::Failure(out, "Failed to retrieve count of the outgoing/incoming parts!", result);
    return result;
  }

  TopologyRef<platform::TopologyPart> connectorPart;
  for (uint32_t i = 0; i < count && !connectorPart; ++i) {
    TopologyRef<platform::TopologyPart> part;
    result = parts->GetPart(i, part.Put());
    if (result < 0 || !part) {
      dlog::Failure(out, "Failed to retrieve next part from incoming parts!", result < 0 ? result : platform::hresult::kPointer);
      return result < 0 ? result : platform::hresult::kPointer;
    }
    platform::PartType type{};
    result = part->GetPartType(&type);
    if (result < 0) {
      dlog::Failure(out, "GetPartType failed!", result);
      return result;
    }
    if (type == platform::PartType::Connector) {
      connectorPart = std::move(part);
      break;
    }
    result = SelectTowards(*part, *startPart, out);
    if (result < 0) return result;
    const int walked = WalkParts(dataFlow, part.Get(), reachedPart, connector, enumerator, collectFlag, pinSet, out);
    if (walked >= 0) return walked;  // a failure below tries the next part of this list
  }
  if (!connectorPart) return 1;

  dlog::Line(out, "End of parts; replacing connector");
  TopologyRef<platform::TopologyConnector> nextConnector;
  result = connectorPart->QueryConnector(nextConnector.Put());
  if (result < 0) {
    dlog::Failure(out, "Failed to query starting connector IPart interface!", result);
    return result;
  }
  if (dataFlow != 0) {
    collectFlag = 1;
  } else {
    result = ReadOffloadPin(*startPart, *connectorPart, enumerator, collectFlag, pinSet, out);
    if (result < 0) return result;
  }
  reachedPart = std::move(connectorPart);
  connector = std::move(nextConnector);
  return 0;
}

}  // namespace zq
