#include "discovery_fixture.h"

#include <fstream>
#include <sstream>

namespace zq::test {

json LaptopTopology() {
  json topology = json::parse(R"({
  "endpoints": [
    {"name": "speakers", "id": "{0.0.0.00000000}.{speakers}", "guid": "{5D1F3C2A-7E44-4B8A-9C61-2F0A7D8E4B11}",
     "flow": "render", "connectedTo": "topology/speaker_out"},
    {"name": "microphone", "id": "{0.0.1.00000000}.{microphone}", "guid": "{A3B9E6D0-1C52-4F7E-8D2B-6E4F0C9A7312}",
     "flow": "capture", "connectedTo": "topology/mic_in"}
  ],
  "devices": [
    {"name": "topology", "id": "TOPO",
     "connectors": [
       {"name": "speaker_out", "type": "physical_external", "localId": "0x10000"},
       {"name": "speaker_bridge", "type": "physical_internal", "localId": "0x10001", "connectedTo": "wave/render_bridge"},
       {"name": "mic_in", "type": "physical_external", "localId": "0x10002"},
       {"name": "mic_bridge", "type": "physical_internal", "localId": "0x10003", "connectedTo": "wave/capture_bridge"}],
     "subunits": [{"name": "speaker_volume", "localId": "0x20000"}, {"name": "mic_mux", "localId": "0x20001"}],
     "links": [["speaker_bridge", "speaker_volume"], ["speaker_volume", "speaker_out"],
               ["mic_in", "mic_mux"], ["mic_mux", "mic_bridge"]]},
    {"name": "wave", "id": "WAVE",
     "connectors": [
       {"name": "host_pin", "type": "software_io", "localId": "0x10000"},
       {"name": "offload_pin", "type": "software_io", "localId": "0x10001"},
       {"name": "loopback_pin", "type": "software_io", "localId": "0x10002"},
       {"name": "render_bridge", "type": "physical_internal", "localId": "0x10003"},
       {"name": "capture_pin", "type": "software_io", "localId": "0x10004"},
       {"name": "capture_bridge", "type": "physical_internal", "localId": "0x10005"}],
     "subunits": [{"name": "audio_engine", "localId": "0x20000"}, {"name": "adc", "localId": "0x20001"}],
     "links": [["host_pin", "audio_engine"], ["offload_pin", "audio_engine"], ["audio_engine", "loopback_pin"],
               ["audio_engine", "render_bridge"], ["capture_bridge", "adc"], ["adc", "capture_pin"]],
     "audioEngine": {"hostPin": 0, "offloadPin": 1, "loopbackPin": 2},
     "pins": [{"id": 1, "version": 1, "modules": []}]}
  ]})");
  topology["devices"][1]["pins"][0]["modules"].push_back(ModuleEntry(kModuleText));
  return topology;
}

json ModuleEntry(const char* guid, const char* type, const char* name, const char* version) {
  return {{"type", type}, {"guid", guid}, {"name", name}, {"version", version}};
}

json& DeviceOf(json& topology, const std::string& device) {
  for (json& d : topology["devices"]) {
    if (d["name"] == device) return d;
  }
  for (json& e : topology["endpoints"]) {
    if (e["name"] == device) return e;
  }
  throw std::runtime_error("no device " + device);
}

json& PartOf(json& topology, const std::string& device, const std::string& name) {
  json& d = DeviceOf(topology, device);
  for (const char* kind : {"connectors", "subunits"}) {
    if (!d.contains(kind)) continue;
    for (json& part : d[kind]) {
      if (part["name"] == name) return part;
    }
  }
  throw std::runtime_error("no part " + name);
}

json& PinOf(json& topology, uint32_t pin) {
  json& pins = DeviceOf(topology, "wave")["pins"];
  for (json& p : pins) {
    if (p["id"] == pin) return p;
  }
  pins.push_back({{"id", pin}});
  return pins.back();
}

void DiscoveryTest::SetUp() {
  // The system's enumerator on POSIX already; on Windows it replaces Core Audio.
  audiodriver::InstallAsSystemDriver();
  audiodriver::ClearRecords();
}

void DiscoveryTest::TearDown() { platform::SetAudioDeviceEnumeratorFactory(nullptr); }

SearchRun DiscoveryTest::Search(const json& topology, int32_t dataFlow, DspModuleProbe probe,
                                const platform::Guid& endpoint) {
  return SearchText(topology.dump(2), dataFlow, probe, endpoint);
}

SearchRun DiscoveryTest::SearchText(const std::string& text, int32_t dataFlow, DspModuleProbe probe,
                                    const platform::Guid& endpoint) {
  {
    std::ofstream file(TopologyFile(), std::ios::binary | std::ios::trunc);
    file << text;
  }
  ScopedEnv env(audiodriver::kTopologyVariable, TopologyFile());
  audiodriver::ClearRecords();
  const int64_t before = audiodriver::LiveObjects();

  SearchRun run;
  run.dataFlow = dataFlow;
  std::ostringstream log;
  platform::TopologyRef<platform::KsControl> control;
  run.pinId = 0xDEAD;
  run.moduleType = 0xDEAD;
  run.result = FindDspModule(kModule, endpoint, run.dataFlow, control, run.pinId, run.moduleType, log, probe);
  run.hasControl = static_cast<bool>(control);
  run.objectsHeld = audiodriver::LiveObjects() - before;
  control.Reset();
  run.objectsLeft = audiodriver::LiveObjects() - before;

  std::istringstream lines(log.str());
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  run.ksCalls = audiodriver::KsCalls();
  run.selectorCalls = audiodriver::SelectorCalls();
  return run;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

::testing::AssertionResult ContainsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  if (next == expected.size()) return ::testing::AssertionSuccess();
  std::ostringstream message;
  message << "missing (in order) \"" << expected[next] << "\" in the log:\n";
  for (const std::string& line : lines) message << "  " << line << "\n";
  return ::testing::AssertionFailure() << message.str();
}

}  // namespace zq::test
