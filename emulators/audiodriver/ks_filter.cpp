/*
 * Answers KS property requests put to one filter of the topology. FilterKsProperty copies the
 * header out of the caller's bytes, offers the request to an installed handler and otherwise picks
 * a responder by property set. The responders check lengths and flags for the properties they
 * answer themselves, and pass parameter requests on to the hosted DSP as they came. Whichever path
 * was taken, the request and its result are then recorded.
 */
#include "ks_filter.h"

#include <algorithm>
#include <cstring>

#include "driver_records.h"
#include "hosted_dsp.h"
#include "transport/ks_messages.h"

namespace zq::audiodriver {

namespace hr = platform::hresult;

namespace {

constexpr HResult kBufferTooSmall = static_cast<HResult>(0x8007007A);  // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)

const Pin* FindPin(const Device& device, uint32_t id) {
  for (const Pin& pin : device.pins) {
    if (pin.id == id) return &pin;
  }
  return nullptr;
}

// Copies instead of casting, because the caller's bytes may not be aligned for T. The caller must
// have checked that enough bytes are there.
template <class T>
T Read(const void* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Zeroing first pads short text. Text that fills the field or exceeds it is cut to size and has no
// terminator.
void CopyText(char (&field)[ks::kModuleTextBytes], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
}

// The PP set: interface version and module list of a pin.
HResult AnswerPP(const Device& device, const ks::Property& header, const uint8_t* property, uint32_t propertyLength,
                 void* data, uint32_t dataLength, uint32_t* returned) {
  if (header.id == ks::kPPParameter) {
    return HostedDspParameter(device, HostedDspSet::PP, header.flags, property, propertyLength, data, dataLength, returned);
  }
  if (header.id != ks::kPPVersion && header.id != ks::kPPModuleList) return hr::kNotFound;
  const uint32_t needed = header.id == ks::kPPVersion ? ks::kPPVersionQueryLength : ks::kPPModuleListQueryLength;
  // Must come before the pin id is read, since it refuses properties shorter than the query needs.
  if (propertyLength < needed || !(header.flags & ks::kPropertyGet)) return hr::kInvalidArg;
  const uint32_t pinId = Read<uint32_t>(property + offsetof(ks::PPPropertyHeader, pinId));
  const Pin* pin = FindPin(device, pinId);
  // A pin without a version counts as absent for both properties, even if it has modules.
  if (!pin || !pin->version) return hr::kNotFound;

  if (header.id == ks::kPPVersion) {
    if (const auto fault = FaultOf(pin->faults, "version")) return *fault;
    if (!data || dataLength < ks::kPPVersionAnswerLength) return kBufferTooSmall;
    // The version takes the first byte; the rest of the answer is zero.
    std::memset(data, 0, ks::kPPVersionAnswerLength);
    static_cast<uint8_t*>(data)[0] = *pin->version;
    *returned = ks::kPPVersionAnswerLength;
    return hr::kOk;
  }
  const std::vector<uint8_t> list = ModuleListBytes(*pin);
  // A call without a buffer asks for the size only. It has its own fault name, so the size query
  // and the read after it can fail separately.
  if (!data || dataLength == 0) {
    if (const auto fault = FaultOf(pin->faults, "moduleListSize")) return *fault;
    *returned = static_cast<uint32_t>(list.size());
    return hr::kOk;
  }
  if (const auto fault = FaultOf(pin->faults, "moduleList")) return *fault;
  // A short buffer gets as much as fits: with a list of 100 bytes and room for 60, 60 are copied
  // and kMoreData is returned.
  const uint32_t copied = std::min<uint32_t>(dataLength, static_cast<uint32_t>(list.size()));
  std::memcpy(data, list.data(), copied);
  *returned = copied;
  return copied < list.size() ? hr::kMoreData : hr::kOk;
}

// The ACP set: the module status of a module the filter hosts.
HResult AnswerACP(const Device& device, const ks::Property& header, const uint8_t* property, uint32_t propertyLength,
                  void* data, uint32_t dataLength, uint32_t* returned) {
  if (header.id == ks::kACPParameter) {
    return HostedDspParameter(device, HostedDspSet::ACP, header.flags, property, propertyLength, data, dataLength,
                              returned);
  }
  if (header.id != ks::kACPModuleStatus) return hr::kNotFound;
  if (propertyLength < sizeof(ks::ACPProperty) || !(header.flags & ks::kPropertyGet)) return hr::kInvalidArg;
  if (const auto fault = FaultOf(device.faults, "acpStatus")) return *fault;
  const platform::Guid module = Read<platform::Guid>(property + offsetof(ks::ACPProperty, moduleId));
  if (std::find(device.acpModules.begin(), device.acpModules.end(), module) == device.acpModules.end()) {
    return hr::kNotFound;
  }
  // A null buffer counts as zero length. With acpStatusBytes at 8 and room for 4, the answer is 4
  // zero bytes and still succeeds.
  const uint32_t answer = std::min(device.acpStatusBytes, data ? dataLength : 0u);
  if (answer) std::memset(data, 0, answer);
  *returned = answer;
  return hr::kOk;
}

// The audio engine descriptor, a node property of the filter.
HResult AnswerAudioEngine(const Device& device, const ks::Property& header, const uint8_t* property,
                          uint32_t propertyLength, void* data, uint32_t dataLength, uint32_t* returned) {
  if (header.id != ks::kAudioEngineDescriptor || !device.audioEngine) return hr::kNotFound;
  // The flags must match exactly here, while the other two sets only ask for the get bit.
  if (propertyLength < sizeof(ks::NodeProperty) || header.flags != (ks::kPropertyTopology | ks::kPropertyGet)) {
    return hr::kInvalidArg;
  }
  if (const auto fault = FaultOf(device.faults, "audioEngine")) return *fault;
  const uint32_t node = Read<uint32_t>(property + offsetof(ks::NodeProperty, nodeId));
  // A topology that names no node accepts any node id.
  if (device.audioEngine->node && *device.audioEngine->node != node) return hr::kNotFound;
  if (!data || dataLength < sizeof(ks::AudioEngineDescriptor)) return kBufferTooSmall;
  const ks::AudioEngineDescriptor descriptor{device.audioEngine->hostPin, device.audioEngine->offloadPin,
                                             device.audioEngine->loopbackPin};
  std::memcpy(data, &descriptor, sizeof descriptor);
  *returned = sizeof descriptor;
  return hr::kOk;
}

}  // namespace

std::vector<uint8_t> ModuleListBytes(const Pin& pin) {
  const size_t size = sizeof(ks::ModuleListHeader) + pin.modules.size() * sizeof(ks::ModuleListEntry);
  std::vector<uint8_t> bytes(size, 0);
  // The pin may override both header numbers, but the bytes built don't follow: with two modules
  // and listEntryCount 5, the header says 5 and two entries follow.
  const ks::ModuleListHeader header{pin.listTotalSize.value_or(static_cast<uint32_t>(size)),
                                    pin.listEntryCount.value_or(static_cast<uint32_t>(pin.modules.size()))};
  std::memcpy(bytes.data(), &header, sizeof header);
  for (size_t i = 0; i < pin.modules.size(); ++i) {
    ks::ModuleListEntry entry{};
    entry.type = pin.modules[i].type;
    entry.moduleId = pin.modules[i].id;
    CopyText(entry.name, pin.modules[i].name);
    CopyText(entry.version, pin.modules[i].version);
    std::memcpy(bytes.data() + sizeof header + i * sizeof entry, &entry, sizeof entry);
  }
  return bytes;
}

HResult FilterKsProperty(const Topology& topology, int deviceIndex, const void* property, uint32_t propertyLength,
                         void* data, uint32_t dataLength, uint32_t* bytesReturned) {
  // Requests refused here or by the header check below are not recorded.
  if (!bytesReturned) return hr::kPointer;
  *bytesReturned = 0;
  if (!property || propertyLength < sizeof(ks::Property)) return hr::kInvalidArg;
  const Device& device = topology.devices[static_cast<size_t>(deviceIndex)];
  const auto* bytes = static_cast<const uint8_t*>(property);
  const auto header = Read<ks::Property>(bytes);

  HResult result = hr::kSetNotFound;
  // An installed handler comes before the built-in answers, so it can replace them or serve a set
  // otherwise unknown.
  if (const auto handler = HandlerFor(header.set, header.id)) {
    result = (*handler)(PropertyRequest{device.name, device.config, bytes, propertyLength, data, dataLength, bytesReturned});
  } else if (header.set == ks::kPPPropertySet) {
    result = AnswerPP(device, header, bytes, propertyLength, data, dataLength, bytesReturned);
  } else if (header.set == ks::kACPPropertySet) {
    result = AnswerACP(device, header, bytes, propertyLength, data, dataLength, bytesReturned);
  } else if (header.set == ks::kAudioEnginePropertySet) {
    result = AnswerAudioEngine(device, header, bytes, propertyLength, data, dataLength, bytesReturned);
  }
  // Keeps the full property bytes but only the length of the data buffer, not its contents.
  RecordKsCall({device.name, std::vector<uint8_t>(bytes, bytes + propertyLength), dataLength, result, *bytesReturned});
  return result;
}

}  // namespace zq::audiodriver
