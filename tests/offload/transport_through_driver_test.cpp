// Both transports built by the real search on the emulated driver: what their
// construction fails with for each fault knob, the data-flow ids they carry, and
// parameters landing in (and read back from) the emulated DSP's module.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "audio_driver.h"
#include "diag/comm_logger.h"
#include "emulated_dsp_fixture.h"
#include "transport/audio_dsp_comm_acp.h"
#include "transport/audio_dsp_comm_isst.h"
#include "transport/ks_messages.h"

namespace zq::test {
namespace {

// The binary form of kAcpModuleText, which the fixture lists under acpModules. The two have to
// stay the same GUID, or the ACP search finds no module.
constexpr platform::Guid kAcpModule{0xB6298073, 0x3207, 0x4D27, {0x9E, 0x24, 0x7F, 0x02, 0xF1, 0x4B, 0x0D, 0x70}};

class TransportThroughDriverTest : public EmulatedDspTest {
 protected:
  // The records are cleared last, so a test sees only driver calls made under this topology.
  // emplace drops the previous override before setting the new one, so Use can run repeatedly in
  // one test.
  void Use(const json& topology) {
    std::ofstream(TopologyFile(), std::ios::binary | std::ios::trunc) << topology.dump(2);
    env_.emplace(audiodriver::kTopologyVariable, TopologyFile());
    audiodriver::ClearRecords();
  }
  // Construction runs the search itself, so the topology has to be in place first; a failed search
  // throws.
  std::unique_ptr<AudioDspCommEx> Make(bool acp, int32_t dataFlow = 0) {
    auto logger = std::make_unique<AudioDspCommLogger>(nullptr, 3);
    if (acp) return std::make_unique<AudioDspCommEx_ACP>(nullptr, false, kAcpModule, platform::Guid{}, dataFlow, std::move(logger));
    return std::make_unique<AudioDspCommEx_iSST>(nullptr, false, kModule, platform::Guid{}, dataFlow, std::move(logger));
  }
  // The transport is a temporary that is gone before this returns, so callers can check
  // LiveObjects straight after, whether it was built or threw.
  std::string FailureOf(bool acp, int32_t dataFlow = 0) {
    try {
      Make(acp, dataFlow);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "constructed";
  }
  std::optional<ScopedEnv> env_;
};

TEST_F(TransportThroughDriverTest, ParametersLandInTheEmulatedModuleAndReadBackOnBothPlatforms) {
  Use(topology_);
  for (const bool acp : {false, true}) {
    std::unique_ptr<AudioDspCommEx> transport = Make(acp);
    // Each platform gets its own value, because the DSP is reset per test, not per pass: the ACP
    // pass cannot succeed on what the iSST pass left.
    const int32_t gain = acp ? 0x0A000000 : 0x0B000000;
    // Three words, 12 bytes: the low half of the first, 2, is the id that Field(2) reads back, and
    // the last is the value.
    const int32_t block[] = {(1 << 16) | 2, 1, gain};  // OutputGain
    EXPECT_EQ(transport->SetParameters(4096, block, sizeof block), 0) << acp;
    EXPECT_EQ(Field(2), gain) << acp;
    int32_t version = 0;
    EXPECT_EQ(transport->GetParameters(8, &version, 4), 0) << acp;
    EXPECT_EQ(version, 0x08130101) << acp;
  }
  EXPECT_EQ(audiodriver::LiveObjects(), 0);
}

TEST_F(TransportThroughDriverTest, CaptureEndpointCarriesTheCaptureIdButTheModuleListQueryTheRenderId) {
  json& capturePin = PinOf(topology_, 4);
  capturePin["version"] = 1;
  capturePin["modules"] = json::array({ModuleEntry(kModuleText, "MFX")});
  Use(topology_);
  auto transport = Make(false, 1);
  const auto* isst = static_cast<AudioDspCommEx_iSST*>(transport.get());
  EXPECT_EQ(isst->Link()->pinId, 4u);
  EXPECT_EQ(isst->Link()->moduleType, 1u);  // MFX on the capture pin
  const uint8_t renderId[] = {0x7E, 0x2F, 0x8E, 0xC1, 0x3D, 0x93, 0x65, 0x49,
                              0xB7, 0xD1, 0x1E, 0xEF, 0x22, 0x8D, 0x2A, 0xF3};
  const uint8_t captureId[] = {0xF9, 0xAB, 0x7D, 0xAA, 0xC6, 0x0D, 0x30, 0x45,
                               0xAB, 0xFD, 0xB6, 0xDE, 0xD1, 0x3C, 0x20, 0x09};
  int listQueries = 0;
  for (const auto& call : audiodriver::KsCalls()) {
    // The id sits at bytes 32 to 47, so a 48-byte property ends with it; the 73-byte parameter
    // property below holds it at the same offset, with 25 bytes after it.
    if (call.property.size() == 48) {
      ++listQueries;
      EXPECT_TRUE(std::equal(renderId, renderId + 16, call.property.begin() + 32));
    }
  }
  EXPECT_GT(listQueries, 0);
  // Drops the search's calls, so exactly one write and one read remain to be counted.
  audiodriver::ClearRecords();
  int32_t value = 1;
  transport->SetParameters(31, &value, 4);
  transport->GetParameters(31, &value, 4);
  const auto calls = audiodriver::KsCalls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    ASSERT_EQ(call.property.size(), 73u);
    EXPECT_TRUE(std::equal(captureId, captureId + 16, call.property.begin() + 32));
    EXPECT_EQ(call.dataLength, 64004u);
  }
}

TEST_F(TransportThroughDriverTest, FaultKnobsGiveTheConstructionTexts) {
  struct Case {
    const char* what;
    bool acp;
    std::function<void(json&)> fault;
    std::string text;
  };
  // A failing enumerator gives its own text; the later failures, from opening the control to a
  // missing module, end in the same one.
  const Case cases[] = {
      {"enumerator fails", false, [](json& t) { t["fail"] = {{"Create", "0x80004005"}}; }, "Loading error!"},
      {"enumerator fails (ACP)", true, [](json& t) { t["fail"] = {{"Create", "0x80004005"}}; }, "Loading error!"},
      {"control cannot be opened", false, [](json& t) { DeviceOf(t, "wave")["fail"] = {{"ActivateKsControl", "0x80004005"}}; },
       "Loading done, failed to find PP module!"},
      {"other interface version", false, [](json& t) { for (auto& p : DeviceOf(t, "wave")["pins"]) p["version"] = 2; },
       "Loading done, failed to find PP module!"},
      {"module list without the module", false,
       [](json& t) { for (auto& p : DeviceOf(t, "wave")["pins"]) p["modules"] = json::array({ModuleEntry(kOtherModuleText)}); },
       "Loading done, failed to find PP module!"},
      {"ACP status fails", true, [](json& t) { DeviceOf(t, "wave")["fail"] = {{"acpStatus", "0x80004005"}}; },
       "Loading done, failed to find PP module!"},
      {"ACP module absent", true, [](json& t) { DeviceOf(t, "wave")["acpModules"] = json::array(); },
       "Loading done, failed to find PP module!"},
  };
  // Each case edits its own copy, so faults do not add up. The live-object count shows that a
  // constructor that throws has released what it had acquired.
  for (const Case& c : cases) {
    json topology = topology_;
    c.fault(topology);
    Use(topology);
    EXPECT_EQ(FailureOf(c.acp), c.text) << c.what;
    EXPECT_EQ(audiodriver::LiveObjects(), 0) << c.what;
  }
}

TEST_F(TransportThroughDriverTest, ParameterWriteAndReadFaultsComeBackAndLeaveTheModuleAlone) {
  // The two codes differ, so a write error cannot be mistaken for a read error.
  DeviceOf(topology_, "wave")["fail"] = {{"parameterSet", "0x8007001F"}, {"parameterGet", "0x80070015"}};
  Use(topology_);
  for (const bool acp : {false, true}) {
    std::unique_ptr<AudioDspCommEx> transport = Make(acp);
    // Field reads the emulated DSP directly, not through the driver, so it works while the
    // parameter faults are active.
    const int32_t before = Field(2);
    const int32_t block[] = {(1 << 16) | 2, 1, 0x01010101};
    EXPECT_EQ(transport->SetParameters(4096, block, sizeof block), static_cast<int32_t>(0x8007001F)) << acp;
    EXPECT_EQ(Field(2), before);
    // A recognisable fill: a failed read has to leave the caller's buffer as it was.
    int32_t out = 0x5A5A5A5A;
    EXPECT_EQ(transport->GetParameters(8, &out, 4), static_cast<int32_t>(0x80070015)) << acp;
    EXPECT_EQ(out, 0x5A5A5A5A);
  }
}

}  // namespace
}  // namespace zq::test
