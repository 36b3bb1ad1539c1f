// The emulated audio driver itself: refused topology files, the committed sample,
// module lists that disagree with themselves, and the property handler hook.
#include <cstring>
#include <fstream>

#include "transport/discovery_fixture.h"
#include "topology_file.h"
#include "transport/ks_messages.h"

namespace zq::test {
namespace {

// Adds no members of its own: it gives these tests a suite name, and the search helpers come from
// the discovery fixture.
class AudioDriver : public DiscoveryTest {};

// Each bad text goes through a whole module search. The driver must keep the reason with the
// file's path and the place inside it, while the search itself sees an ordinary system with no
// devices.
TEST_F(AudioDriver, RefusedFilesNameTheFileAndThePlaceAndGiveNoEndpoints) {
  struct Refusal {
    std::string text;
    std::string place;
  };
  json missingTarget = LaptopTopology();
  // The expected place, devices[0].connectors[1], depends on where LaptopTopology puts
  // speaker_bridge, so reordering that sample changes the text below.
  PartOf(missingTarget, "topology", "speaker_bridge")["connectedTo"] = "wave/nothing";
  json missingPart = LaptopTopology();
  // The new link is appended last, so links[6] in the expected text means the wave device had six
  // links before, numbered 0 to 5.
  DeviceOf(missingPart, "wave")["links"].push_back(json::array({"adc", "mixer"}));
  json badFault = LaptopTopology();
  json unknownCall = LaptopTopology();
  unknownCall["endpoints"][0]["fail"] = {{"NoSuchCall", 1}};
  // A known call with a value of the wrong type is refused at the value, while the unknown call
  // above is refused at the fail object itself.
  badFault["endpoints"][1]["fail"] = {{"GetId", "E_FAIL"}};
  const Refusal refusals[] = {
      {"{\"endpoints\": [\n  {\"name\": \"x\",}\n]}", "line 2"},
      {missingTarget.dump(), "devices[0].connectors[1].connectedTo: no connector \"wave/nothing\""},
      {missingPart.dump(), "devices[1].links[6]: no part \"mixer\" in device \"wave\""},
      {badFault.dump(), "endpoints[1].fail.GetId: expected a 32-bit number, got \"E_FAIL\""},
      {unknownCall.dump(), "endpoints[0].fail: no call \"NoSuchCall\" to fail here"},
      {"[]", "top level: expected an object"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.place);
    const SearchRun run = SearchText(refusal.text);
    const std::string error = audiodriver::LastTopologyError();
    EXPECT_NE(error.find(TopologyFile()), std::string::npos) << error;
    EXPECT_NE(error.find(refusal.place), std::string::npos) << error;
    EXPECT_EQ(run.result, 1);
    // The whole output is compared, so a refused file may not add any other line to the search
    // log.
    EXPECT_EQ(run.lines, std::vector<std::string>{"Devices count: 0"});
  }
}

TEST_F(AudioDriver, WithoutATopologyFileThereAreNoEndpoints) {
  ScopedEnv unset(audiodriver::kTopologyVariable, nullptr);
  platform::TopologyRef<platform::AudioDeviceEnumerator> enumerator;
  ASSERT_EQ(platform::CreateAudioDeviceEnumerator(enumerator.Put()), 0);
  platform::TopologyRef<platform::AudioDeviceCollection> devices;
  ASSERT_EQ(enumerator->EnumAudioEndpoints(platform::AudioDataFlow::All, platform::kDeviceStateActive, devices.Put()), 0);
  // Starts at 1 so that the 0 expected below must have been written by GetCount.
  uint32_t count = 1;
  EXPECT_EQ(devices->GetCount(&count), 0);
  EXPECT_EQ(count, 0u);
  // Having no file is not an error, so the text stays empty, unlike after a refused file.
  EXPECT_EQ(audiodriver::LastTopologyError(), "");
}

TEST_F(AudioDriver, TheCommittedLaptopSampleFindsTheModuleOnBothEndpoints) {
  const std::string sample = std::string(ZQ_SOURCE_DIR) + "/emulators/audiodriver/topologies/laptop.json";
  std::ifstream file(sample);
  // Stops here if the sample cannot be opened; otherwise an empty text would go on to fail as a
  // refused topology.
  ASSERT_TRUE(file) << sample;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The second argument selects the endpoint: 0 leads to pin 1 with module type 0, and 1 leads to
  // pin 4 with module type 1.
  const SearchRun render = SearchText(text, 0);
  EXPECT_EQ(render.result, 0);
  EXPECT_EQ(render.pinId, 1u);
  EXPECT_EQ(render.moduleType, 0u);
  const SearchRun capture = SearchText(text, 1);
  EXPECT_EQ(capture.result, 0);
  EXPECT_EQ(capture.pinId, 4u);
  EXPECT_EQ(capture.moduleType, 1u);
  EXPECT_TRUE(ContainsInOrder(capture.lines, {"Input selector activated"}));
}

// The wanted module is second in the list, so the result shows how far the reader got: 0 when both
// entries are read, 1 when it stops after the first or when the second is not there.
TEST_F(AudioDriver, ModuleListsAreReadOnlyAsFarAsWholeEntriesWereReturned) {
  struct ListCase {
    const char* name;
    json header;
    std::vector<std::string> entriesLogged;
    int result;
  };
  const ListCase cases[] = {
      // The header claims more than the driver returned: only the entry that is there.
      {"CountTooLarge", {{"listEntryCount", 40}, {"listTotalSize", 10000}}, {"Module id: {1111"}, 1},
      // The header claims fewer: the later entry (the wanted one) is not read.
      {"CountTooSmall", {{"listEntryCount", 1}}, {"Module id: {1111"}, 1},
      {"Agreeing", json::object(), {"Module id: {1111", "Module id: {87d8"}, 0},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    json topology = LaptopTopology();
    // A reference into topology, so the edits below change the document that is searched.
    json& pin = PinOf(topology, 1);
    pin["modules"] = json::array({ModuleEntry(kOtherModuleText), ModuleEntry(kModuleText)});
    // Merges the claimed count and size into the pin as overrides; the empty object of the
    // Agreeing case changes nothing.
    pin.update(c.header);
    // A pin that answers a list of one entry less than it claims to hold.
    if (c.header.contains("listTotalSize")) pin["modules"].erase(1);
    const SearchRun run = Search(topology);
    std::vector<std::string> logged;
    // Sixteen characters are the 11 of "Module id: ", the brace and the first four hex digits,
    // enough to tell the two modules apart.
    for (const std::string& line : LinesStartingWith(run.lines, "Module id: ")) logged.push_back(line.substr(0, 16));
    EXPECT_EQ(logged, c.entriesLogged);
    EXPECT_EQ(run.result, c.result);
  }
}

TEST_F(AudioDriver, DriverTextsWithoutTerminatorAreReadWithinTheirField) {
  json topology = LaptopTopology();
  // The 70-character name must come back as 64 characters and the 64-character version whole.
  // Neither leaves room for a terminator, so a reader that looked for one would run on into the
  // bytes that follow.
  const std::string longName(70, 'n');
  const std::string longVersion(64, 'v');
  PinOf(topology, 1)["modules"] = json::array({ModuleEntry(kModuleText, "SFX", longName.c_str(), longVersion.c_str())});
  const SearchRun run = Search(topology);
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(ContainsInOrder(run.lines, {"Module id: {87d8a092-047a-4409-8255-f0890cf2e8db}, type SFX, version " +
                                              longVersion + ", name " + std::string(64, 'n')}));
}

// The records keep the newest calls only, so a long run does not grow the driver.
TEST_F(AudioDriver, RecordsKeepTheMostRecentCallsOnly) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // search opens it.
  std::ofstream(TopologyFile()) << LaptopTopology().dump();
  ScopedEnv env(audiodriver::kTopologyVariable, TopologyFile());
  platform::TopologyRef<platform::KsControl> control;
  uint32_t pin = 0, type = 0;
  int32_t flow = 0;
  std::ostringstream log;
  ASSERT_EQ(FindDspModule(kModule, {}, flow, control, pin, type, log, DspModuleProbe::PP), 0);
  // Drops what the search recorded, so that the loop below starts from empty records.
  audiodriver::ClearRecords();
  ks::PPParameterProperty property{};
  property.header.property = {ks::kPPPropertySet, ks::kPPParameter, ks::kPropertyGet};
  uint32_t data = 0, returned = 0;
  // Ten calls more than the records hold push out ids 0 to 9, which leaves 10 as the oldest and
  // kRecordedCalls + 9 as the newest.
  for (uint32_t i = 0; i < audiodriver::kRecordedCalls + 10; ++i) {
    // The parameter id serves as a sequence number that can be read back from the recorded bytes.
    property.parameterId = i;
    control->KsProperty(&property, sizeof property, &data, sizeof data, &returned);
  }
  const auto calls = audiodriver::KsCalls();
  ASSERT_EQ(calls.size(), audiodriver::kRecordedCalls);
  uint32_t first = 0, last = 0;
  // The parameter id starts at byte 68: 24 bytes of set, id and flags, then 4 + 4 + 16 + 4 + 16
  // bytes of pin, reserved, flow, type and module id.
  std::memcpy(&first, calls.front().property.data() + 68, 4);
  std::memcpy(&last, calls.back().property.data() + 68, 4);
  EXPECT_EQ(first, 10u);
  EXPECT_EQ(last, audiodriver::kRecordedCalls + 9);
}

TEST_F(AudioDriver, InstalledPropertyHandlersAnswerInsteadOfTheBuiltInOnes) {
  json topology = LaptopTopology();
  DeviceOf(topology, "wave")["dspModule"] = "hosted";  // a key of the handler's own
  std::ofstream(TopologyFile()) << topology.dump();
  ScopedEnv env(audiodriver::kTopologyVariable, TopologyFile());

  // The handler writes these through reference captures, so they must outlive its installation.
  std::string seenFilter, seenConfig;
  uint32_t seenParameter = 0;
  audiodriver::SetPropertyHandler(ks::kPPPropertySet, ks::kPPParameter, [&](const audiodriver::PropertyRequest& r) {
    seenFilter = r.filter;
    // The config holds the device's own JSON, which is how a key unknown to the driver reaches a
    // handler.
    seenConfig = r.config.value("dspModule", "");
    std::memcpy(&seenParameter, r.property + 68, 4);
    *r.bytesReturned = 4;
    return 0;
  });
  platform::TopologyRef<platform::KsControl> control;
  uint32_t pin = 0, type = 0;
  int32_t flow = 0;
  std::ostringstream log;
  ASSERT_EQ(FindDspModule(kModule, {}, flow, control, pin, type, log, DspModuleProbe::PP), 0);
  ks::PPParameterProperty property{};
  property.header.property = {ks::kPPPropertySet, ks::kPPParameter, ks::kPropertySet};
  property.parameterId = 4096;
  uint32_t data = 0, returned = 0;
  // Four bytes of data are enough here because the handler does not look at the length; the same
  // call is refused once the handler is gone.
  EXPECT_EQ(control->KsProperty(&property, sizeof property, &data, sizeof data, &returned), 0);
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(seenFilter, "wave");
  EXPECT_EQ(seenConfig, "hosted");
  EXPECT_EQ(seenParameter, 4096u);

  // Without the handler the driver's own answer comes back: its hosted DSP takes
  // parameter writes only as whole 64004-byte blocks.
  audiodriver::SetPropertyHandler(ks::kPPPropertySet, ks::kPPParameter, nullptr);
  // Cleared so that a 0 after the next call shows that the removed handler was not run again.
  seenParameter = 0;
  EXPECT_EQ(control->KsProperty(&property, sizeof property, &data, sizeof data, &returned), platform::hresult::kInvalidArg);
  EXPECT_EQ(seenParameter, 0u);
}

}  // namespace
}  // namespace zq::test
