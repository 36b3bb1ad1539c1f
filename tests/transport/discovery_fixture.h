#pragma once
// Runs the DSP module search against the emulated audio driver on a topology written
// by the test, and keeps what a test checks: the result, the log lines, the chosen
// pin and type, and the driver's records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio_driver.h"
#include "platform/guid.h"
#include "support/test_environment.h"
#include "transport/endpoint_discovery.h"

namespace zq::test {

using nlohmann::json;

// The module searched for and another one.
inline constexpr platform::Guid kModule{0x87D8A092, 0x047A, 0x4409, {0x82, 0x55, 0xF0, 0x89, 0x0C, 0xF2, 0xE8, 0xDB}};
inline constexpr char kModuleText[] = "{87D8A092-047A-4409-8255-F0890CF2E8DB}";
inline constexpr char kOtherModuleText[] = "{11111111-2222-3333-4444-555555555555}";
inline constexpr char kSpeakerGuidText[] = "{5D1F3C2A-7E44-4B8A-9C61-2F0A7D8E4B11}";

// A laptop: a render endpoint "speakers" and a capture endpoint "microphone" through
// the topology filter to the wave filter. Wave pins: 0 host, 1 offload, 2 loopback
// (render side), 4 capture; the audio engine names pin 1 as the offload pin and pin 1
// answers with the module. The topology filter has no audio engine.
json LaptopTopology();
// A module list entry.
json ModuleEntry(const char* guid, const char* type = "SFX", const char* name = "Speaker effect",
                 const char* version = "1.2.0.0");
// The part (connector or subunit) named `name` of device `device`.
json& PartOf(json& topology, const std::string& device, const std::string& name);
json& DeviceOf(json& topology, const std::string& device);
json& PinOf(json& topology, uint32_t pin);  // of the wave filter; added when missing

struct SearchRun {
  int result = 0;
  uint32_t pinId = 0;
  uint32_t moduleType = 0;
  int32_t dataFlow = 0;
  bool hasControl = false;
  std::vector<std::string> lines;
  std::vector<audiodriver::KsCall> ksCalls;
  std::vector<audiodriver::SelectorCall> selectorCalls;
  int64_t objectsLeft = 0;  // live driver objects after the search, with the chosen control released
  int64_t objectsHeld = 0;  // ... while the chosen control was still held
};

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes `topology` (or raw text) as the driver's file and runs the search.
  SearchRun Search(const json& topology, int32_t dataFlow = 0, DspModuleProbe probe = DspModuleProbe::PP,
                   const platform::Guid& endpoint = {});
  SearchRun SearchText(const std::string& text, int32_t dataFlow = 0, DspModuleProbe probe = DspModuleProbe::PP,
                       const platform::Guid& endpoint = {});
  std::string TopologyFile() const { return dir_.File("topology.json"); }

 private:
  TempDir dir_;
};

// The lines that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);
// True when `expected` appear in `lines` in this order (other lines may come between).
::testing::AssertionResult ContainsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected);

}  // namespace zq::test
