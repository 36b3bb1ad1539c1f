#pragma once
// The emulated audio driver: the device-topology seam over a topology file, with the
// KS property answers of the driver's filters, records for tests, and a hook for the
// property handlers of the DSP module it may host.
//
// The file is named by ZQ_AUDIO_TOPOLOGY and read anew for every enumerator; without
// it (or when the file is refused) the enumeration finds no endpoints. The format is
// described in emulators/audiodriver/README.md.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/device_topology.h"
#include "platform/guid.h"

namespace zq::audiodriver {

using platform::HResult;

constexpr char kTopologyVariable[] = "ZQ_AUDIO_TOPOLOGY";

// The enumerator over the file named by ZQ_AUDIO_TOPOLOGY.
HResult CreateEnumerator(platform::AudioDeviceEnumerator** enumerator);
// Makes CreateEnumerator the seam's enumerator (the Windows tests use it; the POSIX
// build has it as the system's already).
void InstallAsSystemDriver();

// Why the last file was refused (empty when it was read, or when none was named).
std::string LastTopologyError();

// Topology objects alive now: every reference handed out and not yet released keeps
// its object alive.
int64_t LiveObjects();

struct KsCall {
  std::string filter;             // the device name in the topology file
  std::vector<uint8_t> property;  // the property bytes as sent
  uint32_t dataLength = 0;
  HResult result = 0;
  uint32_t bytesReturned = 0;
};
struct SelectorCall {
  std::string device;
  std::string part;
  bool input = true;
  uint32_t selection = 0;
};
// The most recent kRecordedCalls of each kind, oldest first: a driver that plays for
// hours (the soak, a long render) keeps no more than that.
inline constexpr size_t kRecordedCalls = 4096;
std::vector<KsCall> KsCalls();
std::vector<SelectorCall> SelectorCalls();
void ClearRecords();

// A property call that a handler answers.
struct PropertyRequest {
  const std::string& filter;      // device name in the topology file
  const nlohmann::json& config;   // the device's object in the file (handlers may read keys of their own)
  const uint8_t* property;
  uint32_t propertyLength;
  void* data;                     // may be null
  uint32_t dataLength;
  uint32_t* bytesReturned;        // never null
};
using PropertyHandler = std::function<HResult(const PropertyRequest&)>;

// Answers (property set, property id) on every filter with `handler` instead of the
// built-in answer (PP version and module list, ACP module status, the audio engine
// descriptor) or the "not found" of an unknown property. An empty handler removes it.
// Install before searches run; calls into handlers are not serialised.
void SetPropertyHandler(const platform::Guid& set, uint32_t id, PropertyHandler handler);

}  // namespace zq::audiodriver
