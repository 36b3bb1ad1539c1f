#pragma once
// The emulated audio driver's topology as read from its JSON file: endpoints, the
// driver's filters (devices) with their connectors and subunits, the links between
// parts, the KS answers of the filters' pins, and the fault knobs.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/device_topology.h"
#include "platform/guid.h"

namespace zq::audiodriver {

using platform::HResult;

// Method name -> the HRESULT that call fails with.
using Faults = std::map<std::string, HResult>;

std::optional<HResult> FaultOf(const Faults& faults, const char* call);

struct PartRef {
  int device = -1;
  int part = -1;
  friend bool operator==(const PartRef&, const PartRef&) = default;
};

struct Part {
  std::string name;
  platform::PartType type = platform::PartType::Connector;
  uint32_t localId = 0;
  platform::ConnectorType connectorType = platform::ConnectorType::Unknown;  // connectors only
  std::optional<PartRef> connectedTo;                                       // connectors only
  bool inputSelector = false;                                               // subunits only
  bool outputSelector = false;
  std::vector<int> incoming;  // parts of the same device, in file order
  std::vector<int> outgoing;
  Faults faults;
};

struct Module {
  uint32_t type = 0;
  platform::Guid id{};
  std::string name;
  std::string version;
};

struct Pin {
  uint32_t id = 0;
  std::optional<uint8_t> version;  // absent: the pin does not answer the PP set
  std::vector<Module> modules;
  std::optional<uint32_t> listTotalSize;   // header overrides (a driver that disagrees with itself)
  std::optional<uint32_t> listEntryCount;
  Faults faults;  // "version", "moduleListSize", "moduleList"
};

struct AudioEngine {
  std::optional<uint32_t> node;  // absent: any node answers
  uint32_t hostPin = 0;
  uint32_t offloadPin = 0;
  uint32_t loopbackPin = 0;
};

struct Device {
  std::string name;
  std::wstring id;
  bool endpoint = false;
  std::vector<Part> parts;
  std::vector<int> connectors;  // indexes into parts, in connector order
  std::vector<std::pair<int, int>> signalPaths;  // listed in the file, beyond the links
  bool hasKsControl = false;
  std::vector<Pin> pins;
  std::optional<AudioEngine> audioEngine;
  std::vector<platform::Guid> acpModules;
  uint32_t acpStatusBytes = 16;
  Faults faults;
  nlohmann::json config;  // the device's object as written, for property handlers
};

struct Endpoint {
  std::string name;
  std::wstring id;
  std::wstring guidText;
  platform::AudioDataFlow flow = platform::AudioDataFlow::Render;
  uint32_t state = platform::kDeviceStateActive;
  int device = -1;  // its own topology (one connector)
  Faults faults;
};

struct Topology {
  std::string file;
  std::vector<Endpoint> endpoints;
  std::vector<Device> devices;
  Faults faults;  // the enumerator's and the collection's calls

  const Part& PartAt(PartRef ref) const { return devices[static_cast<size_t>(ref.device)].parts[static_cast<size_t>(ref.part)]; }
  int FindDevice(const std::wstring& id) const;
  // Whether the signal runs from `from` to `to` within one device: the same part,
  // along the links, or a path listed in the file.
  bool HasSignalPath(int device, int from, int to) const;
};

}  // namespace zq::audiodriver
