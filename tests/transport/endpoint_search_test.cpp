// The search for the DSP module over emulated topologies: which endpoint and pin win,
// the log lines on the way, the errors that end an endpoint or the whole search, and
// that every reference taken is released.
#include <fstream>
#include <functional>
#include <sstream>

#include "discovery_fixture.h"
#include "platform/text.h"

namespace zq::test {
namespace {

struct SearchCase {
  const char* name;
  std::function<void(json&)> change;  // applied to LaptopTopology()
  int32_t dataFlow;
  DspModuleProbe probe;
  const char* endpointGuid;  // null: any endpoint
  int result;
  uint32_t pinId;       // checked when found
  uint32_t moduleType;  // checked when found
  std::vector<std::string> lines;    // expected in this order
  std::vector<std::string> pinsTried;  // the "Using pin id: " lines, all of them
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

const char* kRenderProbe = "Begging to look for a connector that supports PP API...";

const SearchCase kCases[] = {
    {"RenderFindsTheOffloadPin", nullptr, 0, DspModuleProbe::PP, nullptr, 0, 1, 0,
     {"Devices count: 1", "*********************************", "next device",
      "Current device id: {0.0.0.00000000}.{speakers}", "Device GUID: {5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11",
      "next connector", "----- Connector details! ConnectorIdConnectedTo: TOPO/00010000 DeviceIdConnectedTo: TOPO",
      "Calling IAudioInputSelector::Activate()...", "End of parts; replacing connector",
      "Trying to read offload pin id...", "DeviceId = TOPO", "Calling IKsCOntrol::KsProperty()...",
      "Warning, failed to retrieve pin id! Result: 0x80070490", "next connector",
      "----- Connector details! ConnectorIdConnectedTo: WAVE/00010003 DeviceIdConnectedTo: WAVE",
      "End of parts; replacing connector", "DeviceId = WAVE", "next connector", "end of connectors", kRenderProbe,
      "Using pin id: 0", "Testing PP API; comparing versions...", "Failed to retrieve version! Result: 0x80070490",
      "Using pin id: 1", "Testing PP API; comparing versions...", "Obtaining modules list...",
      "Modules count: 1 modules size: 156",
      "Module id: {87d8a092-047a-4409-8255-f0890cf2e8db}, type SFX, version 1.2.0.0, name Speaker effect"},
     {"Using pin id: 0", "Using pin id: 1"}},
    {"AllZeroEndpointGuidTakesTheFirstQualifyingEndpoint",
     [](json& t) {
       // A second render endpoint in front whose connector leads nowhere.
       t["endpoints"].insert(t["endpoints"].begin(),
                             json{{"name", "hdmi"}, {"id", "{hdmi}"}, {"guid", "{00000000-0000-0000-0000-0000000000AA}"},
                                  {"flow", "render"}, {"connectorType", "physical_external"}});
     },
     0, DspModuleProbe::PP, nullptr, 0, 1, 0,
     {"Devices count: 2", "Current device id: {hdmi}", "next connector",
      "----- Connector details! ConnectorIdConnectedTo:  DeviceIdConnectedTo: ",
      "Connector GetConnectedTo failed! Result: 0x80070490", "Software IO connector not found!",
      "Current device id: {0.0.0.00000000}.{speakers}", kRenderProbe},
     {"Using pin id: 0", "Using pin id: 1"}},
    {"UnmatchedEndpointGuidListsAllEndpoints",
     [](json& t) { t["endpoints"][1]["flow"] = "render"; },
     0, DspModuleProbe::PP, "{99999999-0000-0000-0000-000000000000}", 1, 0, 0,
     {"Chosen Device GUID: {99999999-0000-0000-0000-000000000000", "Devices count: 2",
      "Device GUID: {5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11", "Device GUID: {a3b9e6d0-1c52-4f7e-8d2b-6e4f0c9a7312"},
     {}},
    {"MatchingEndpointGuidPicksThatEndpoint", nullptr, 0, DspModuleProbe::PP, kSpeakerGuidText, 0, 1, 0,
     {"Chosen Device GUID: {5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11", "Devices count: 1", kRenderProbe},
     {"Using pin id: 0", "Using pin id: 1"}},
    {"ConnectorNeitherConnectedNorSoftwareIOEndsTheEndpoint",
     [](json& t) { PartOf(t, "topology", "speaker_bridge").erase("connectedTo"); }, 0, DspModuleProbe::PP, nullptr, 1,
     0, 0,
     {"End of parts; replacing connector", "next connector",
      "Connector GetConnectedTo failed! Result: 0x80070490", "Software IO connector not found!"},
     {}},
    {"NoPartsBehindAConnectorIsNoMatch",
     [](json& t) { DeviceOf(t, "topology")["links"] = json::array(); }, 0, DspModuleProbe::PP, nullptr, 1, 0, 0,
     {"EnumParts failed. Result: 0x80070490 This is error is expected.", "Device does not match.",
      "Software IO connector not found!"},
     {}},
    {"FirstMatchingEntryMakesLaterEntriesMismatch",
     [](json& t) {
       PinOf(t, 1)["modules"].push_back(ModuleEntry(kOtherModuleText, "MFX", "Other", "2.0"));
       PinOf(t, 1)["modules"].push_back(ModuleEntry(kModuleText, "EFX", "Again", "3.0"));
       json odd = ModuleEntry(kOtherModuleText, "SFX", "Odd", "4.0");
       odd["type"] = 7;
       PinOf(t, 1)["modules"].push_back(odd);
     },
     0, DspModuleProbe::PP, nullptr, 0, 1, 0,
     {"Modules count: 4 modules size: 600",
      "Module id: {87d8a092-047a-4409-8255-f0890cf2e8db}, type SFX, version 1.2.0.0, name Speaker effect",
      "Module id: {11111111-2222-3333-4444-555555555555}, type MFX, version 2.0, name Other", "Module GUIDs mismatch!",
      "Module id: {87d8a092-047a-4409-8255-f0890cf2e8db}, type EFX, version 3.0, name Again", "Module GUIDs mismatch!",
      "Module id: {11111111-2222-3333-4444-555555555555}, type Unknown module type, version 4.0, name Odd",
      "Module GUIDs mismatch!"},
     {"Using pin id: 0", "Using pin id: 1"}},
    {"ModuleListWithoutTheModule",
     [](json& t) { PinOf(t, 1)["modules"] = json::array({ModuleEntry(kOtherModuleText)}); }, 0, DspModuleProbe::PP,
     nullptr, 1, 0, 0, {"Modules count: 1 modules size: 156", "Module GUIDs mismatch!"},
     {"Using pin id: 0", "Using pin id: 1", "Using pin id: 2"}},
    {"OtherInterfaceVersionMovesToTheNextPin",
     [](json& t) {
       PinOf(t, 1)["version"] = 2;
       PinOf(t, 2) = {{"id", 2}, {"version", 1}, {"modules", {ModuleEntry(kModuleText, "EFX")}}};
     },
     0, DspModuleProbe::PP, nullptr, 0, 2, 2, {"Using pin id: 1", "Version mismatch! 2", "Using pin id: 2"},
     {"Using pin id: 0", "Using pin id: 1", "Using pin id: 2"}},
    {"ModuleListFailuresMoveToTheNextPin",
     [](json& t) {
       PinOf(t, 0) = {{"id", 0}, {"version", 1}, {"fail", {{"moduleListSize", "0x80004005"}}}};
       PinOf(t, 1)["fail"] = {{"moduleList", "0x8007001f"}};
     },
     0, DspModuleProbe::PP, nullptr, 1, 0, 0,
     {"Failed to retrieve modules list size! Result: 0x80004005", "Failed to read modules list! Result: 0x8007001f"},
     {"Using pin id: 0", "Using pin id: 1", "Using pin id: 2"}},
    {"OffloadPinReadButSilentGivesNoSoftwareIOCandidates",
     [](json& t) {
       // Both filters answer the audio engine descriptor, so the collect flag stays 0.
       DeviceOf(t, "topology")["audioEngine"] = {{"offloadPin", 1}};
       PinOf(t, 1).erase("version");
     },
     0, DspModuleProbe::PP, nullptr, 1, 0, 0, {"Using pin id: 1", "Failed to retrieve version! Result: 0x80070490"},
     {"Using pin id: 1"}},
    {"FailedNodeIdAlsoCollectsSoftwareIO",
     [](json& t) {
       DeviceOf(t, "topology")["audioEngine"] = {{"offloadPin", 1}};
       PartOf(t, "wave", "host_pin")["fail"] = {{"GetLocalId", "0x80004005"}};
     },
     0, DspModuleProbe::PP, nullptr, 0, 1, 0,
     {"Calling IPart::GetLocalId()...", "Warning, failed to retrieve node id! Result: 0x80004005",
      "Failed to read connector local id! Result: 0x80004005"},
     {"Using pin id: 1"}},
    {"CaptureCollectsSoftwareIOOnASignalPath",
     [](json& t) {
       json& wave = DeviceOf(t, "wave");
       wave["connectors"].push_back({{"name", "keyword_pin"}, {"type", "software_io"}, {"localId", "0x30007"}});
       wave["connectors"].push_back({{"name", "unrelated_pin"}, {"type", "software_io"}, {"localId", "0x10008"}});
       wave["signalPaths"] = json::array({json::array({"capture_pin", "keyword_pin"})});
     },
     1, DspModuleProbe::PP, nullptr, 1, 0, 0, {"Devices count: 1", "Current device id: {0.0.1.00000000}.{microphone}"},
     {"Using pin id: 4", "Using pin id: 7"}},
    {"TwoQualifyingPinsTheLowerWins",
     [](json& t) {
       json& wave = DeviceOf(t, "wave");
       wave["connectors"].push_back({{"name", "keyword_pin"}, {"type", "software_io"}, {"localId", "0x10006"}});
       wave["signalPaths"] = json::array({json::array({"capture_pin", "keyword_pin"})});
       PinOf(t, 6) = {{"id", 6}, {"version", 1}, {"modules", {ModuleEntry(kModuleText, "SFX")}}};
       PinOf(t, 4) = {{"id", 4}, {"version", 1}, {"modules", {ModuleEntry(kModuleText, "MFX")}}};
     },
     1, DspModuleProbe::PP, nullptr, 0, 4, 1, {"Begging to look for a connector that supports PP API..."},
     {"Using pin id: 4"}},
    {"AcpModeReportsTheLowestPin",
     [](json& t) {
       json& wave = DeviceOf(t, "wave");
       wave["connectors"].push_back({{"name", "keyword_pin"}, {"type", "software_io"}, {"localId", "0x10006"}});
       wave["signalPaths"] = json::array({json::array({"capture_pin", "keyword_pin"})});
       wave["acpModules"] = {kModuleText};
       wave["acpStatusBytes"] = 24;
     },
     1, DspModuleProbe::ACP, nullptr, 0, 4, 0,
     {"Looking for a connector that supports ACP...", "Using pin id: 4", "Receiving ACP module status...",
      "Was able to receive ACP status = 24, select as ACPKsControl."},
     {"Using pin id: 4"}},
    {"AcpStatusFailureIsSilent",
     [](json& t) { DeviceOf(t, "wave")["acpModules"] = {kOtherModuleText}; }, 1, DspModuleProbe::ACP, nullptr, 1, 0, 0,
     {"Using pin id: 4", "Receiving ACP module status..."}, {"Using pin id: 4"}},
    {"PinsFoundEarlierAreProbedAgainOnLaterEndpoints",
     [](json& t) {
       // Two capture endpoints on the same wave filter; the first one's pin 4 stays in
       // the set when the second endpoint adds pin 6.
       t["endpoints"][0]["flow"] = "capture";
       t["endpoints"][0]["connectedTo"] = "topology/speaker_out";
       json& wave = DeviceOf(t, "wave");
       wave["connectors"].push_back({{"name", "keyword_pin"}, {"type", "software_io"}, {"localId", "0x10006"}});
       wave["links"].push_back(json::array({"render_bridge", "keyword_pin"}));
       DeviceOf(t, "topology")["links"] = json::parse(
           R"([["speaker_out", "speaker_volume"], ["speaker_volume", "speaker_bridge"],
               ["mic_in", "mic_mux"], ["mic_mux", "mic_bridge"]])");
       PinOf(t, 1).erase("version");
     },
     1, DspModuleProbe::PP, nullptr, 1, 0, 0, {"Devices count: 2"},
     {"Using pin id: 6", "Using pin id: 4", "Using pin id: 6"}},
    {"InputSelectorSwitchedTowardsTheEndpoint",
     [](json& t) { PartOf(t, "topology", "mic_mux")["selector"] = "input"; }, 1, DspModuleProbe::PP, nullptr, 1, 0, 0,
     {"Calling IAudioInputSelector::Activate()...", "Input selector activated", "End of parts; replacing connector"},
     {"Using pin id: 4"}},
    {"OutputSelectorWhenThereIsNoInputSelector",
     [](json& t) { PartOf(t, "topology", "mic_mux")["selector"] = "output"; }, 1, DspModuleProbe::PP, nullptr, 1, 0, 0,
     {"Calling IAudioInputSelector::Activate()...", "Output selector activated"}, {"Using pin id: 4"}},
    {"FailedSelectionEndsTheEndpoint",
     [](json& t) {
       PartOf(t, "topology", "mic_mux")["selector"] = "input";
       PartOf(t, "topology", "mic_mux")["fail"] = {{"SetSelection", "0x80070005"}};
     },
     1, DspModuleProbe::PP, nullptr, 1, 0, 0,
     {"Failed to select input selector! Result: 0x80070005", "Failed to find connector part! Result: 0x80070005",
      "Software IO connector not found!"},
     {}},
    {"WaveFilterControlFailureEndsOnlyThatEndpoint",
     [](json& t) { DeviceOf(t, "wave")["fail"] = {{"ActivateKsControl", "0x80070005"}}; }, 1, DspModuleProbe::PP, nullptr,
     1, 0, 0, {"end of connectors", "Activate ks control failed! Result: 0x80070005"}, {}},
    {"SignalPathFailureSkipsTheConnector",
     [](json& t) { DeviceOf(t, "wave")["fail"] = {{"GetSignalPath", "0x80004005"}}; }, 1, DspModuleProbe::PP, nullptr, 1,
     0, 0, {"GetSignalPath call failed! Result: 0x80004005", "Begging to look for a connector that supports PP API..."},
     {}},
    {"NoEndpoints", [](json& t) { t["endpoints"] = json::array(); }, 0, DspModuleProbe::PP, nullptr, 1, 0, 0,
     {"Devices count: 0"}, {}},
    // Errors on the enumeration or the endpoint itself abort the search.
    {"EnumeratorCreationFails", [](json& t) { t["fail"] = {{"Create", "0x80040154"}}; }, 0, DspModuleProbe::PP, nullptr,
     -1, 0, 0, {"Failed to initialize COM device interface! Result: 0x80040154"}, {}},
    {"EnumerationFails", [](json& t) { t["fail"] = {{"EnumAudioEndpoints", "0x80004005"}}; }, 0, DspModuleProbe::PP,
     nullptr, -1, 0, 0, {"EnumAudioEndpoints failed! Result: 0x80004005"}, {}},
    {"DeviceCountFails", [](json& t) { t["fail"] = {{"GetCount", "0x8000ffff"}}; }, 0, DspModuleProbe::PP, nullptr, -1,
     0, 0, {"GetCount for devices list failed! Result: 0x8000ffff"}, {}},
    {"EndpointIdFails", [](json& t) { t["endpoints"][0]["fail"] = {{"GetId", "0x8007000e"}}; }, 0, DspModuleProbe::PP,
     nullptr, -1, 0, 0, {"Failed to get device id! Result: 0x8007000e"}, {}},
    {"EndpointGuidTextIsNoGuid", [](json& t) { t["endpoints"][0]["guid"] = "speakers"; }, 0, DspModuleProbe::PP, nullptr,
     -1, 0, 0, {"Failed to convert device GUID! Result: 0x800401f3"}, {}},
    {"TopologyActivationFails",
     [](json& t) { t["endpoints"][0]["fail"] = {{"ActivateDeviceTopology", "0x88890004"}}; }, 0, DspModuleProbe::PP,
     nullptr, -1, 0, 0, {"Device activation failed! Result: 0x88890004"}, {}},
    {"DataFlowFails", [](json& t) { t["endpoints"][0]["fail"] = {{"GetDataFlow", "0x80004005"}}; }, 0,
     DspModuleProbe::PP, nullptr, -1, 0, 0, {"GetDataFlow failed! Result: 0x80004005"}, {}},
};

class EndpointSearchTable : public DiscoveryTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(EndpointSearchTable, ResultLogAndReferences) {
  const SearchCase& c = GetParam();
  json topology = LaptopTopology();
  if (c.change) c.change(topology);
  const platform::Guid endpoint =
      c.endpointGuid ? *platform::ParseGuid(platform::Utf8ToWide(c.endpointGuid)) : platform::Guid{};
  const SearchRun run = Search(topology, c.dataFlow, c.probe, endpoint);

  EXPECT_EQ(run.result, c.result);
  EXPECT_TRUE(ContainsInOrder(run.lines, c.lines));
  EXPECT_EQ(LinesStartingWith(run.lines, "Using pin id: "), c.pinsTried);
  EXPECT_EQ(run.hasControl, c.result == 0);
  if (c.result == 0) {
    EXPECT_EQ(run.pinId, c.pinId);
    EXPECT_EQ(run.moduleType, c.moduleType);
    EXPECT_EQ(run.objectsHeld, 1) << "only the chosen control survives the search";
  } else {
    EXPECT_EQ(run.pinId, 0u);
    EXPECT_EQ(run.moduleType, 0u);
  }
  EXPECT_EQ(run.objectsLeft, 0) << "every reference taken is released";
}

INSTANTIATE_TEST_SUITE_P(Topologies, EndpointSearchTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, DataFlowHoldsTheFlowOfTheLastEndpointExamined) {
  json topology = LaptopTopology();
  PinOf(topology, 4) = {{"id", 4}, {"version", 1}, {"modules", {ModuleEntry(kModuleText)}}};
  // All flows: the render endpoint is examined first and fails, the capture one wins.
  PinOf(topology, 1).erase("version");
  const SearchRun run = Search(topology, 2);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.dataFlow, 1);
  EXPECT_EQ(run.pinId, 4u);
}

TEST_F(DiscoveryTest, SelectorsAreSwitchedToThePartTheWalkCameFrom) {
  json topology = LaptopTopology();
  PartOf(topology, "topology", "mic_mux")["selector"] = "input";
  // Render: the walk reaches the volume subunit from the speaker connector.
  PartOf(topology, "topology", "speaker_volume")["selector"] = "output";
  const SearchRun capture = Search(topology, 1);
  ASSERT_EQ(capture.selectorCalls.size(), 1u);
  EXPECT_EQ(capture.selectorCalls[0].part, "mic_mux");
  EXPECT_TRUE(capture.selectorCalls[0].input);
  EXPECT_EQ(capture.selectorCalls[0].selection, 0x10002u);  // mic_in
  const SearchRun render = Search(topology, 0);
  ASSERT_EQ(render.selectorCalls.size(), 1u);
  EXPECT_EQ(render.selectorCalls[0].part, "speaker_volume");
  EXPECT_FALSE(render.selectorCalls[0].input);
  EXPECT_EQ(render.selectorCalls[0].selection, 0x10000u);  // speaker_out
}

TEST_F(DiscoveryTest, TheSlotsReferenceIsReleasedOnEntry) {
  json topology = LaptopTopology();
  const std::string text = topology.dump();
  {
    std::ofstream(TopologyFile()) << text;
  }
  ScopedEnv env(audiodriver::kTopologyVariable, TopologyFile());
  const int64_t before = audiodriver::LiveObjects();
  platform::TopologyRef<platform::KsControl> control;
  uint32_t pin = 0, type = 0;
  int32_t flow = 0;
  std::ostringstream log;
  ASSERT_EQ(FindDspModule(kModule, {}, flow, control, pin, type, log, DspModuleProbe::PP), 0);
  ASSERT_EQ(audiodriver::LiveObjects() - before, 1);
  // A second search into the same slot drops the first control before it starts.
  PinOf(topology, 1).erase("version");
  std::ofstream(TopologyFile(), std::ios::trunc) << topology.dump();
  EXPECT_EQ(FindDspModule(kModule, {}, flow, control, pin, type, log, DspModuleProbe::PP), 1);
  EXPECT_FALSE(control);
  EXPECT_EQ(audiodriver::LiveObjects() - before, 0);
}

}  // namespace
}  // namespace zq::test
