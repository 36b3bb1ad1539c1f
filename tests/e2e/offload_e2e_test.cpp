// Offload end to end through the built library: Hardware on the emulated driver's
// endpoint (named by "oepid:", or any endpoint), parameters sent by the thread through
// either transport land in the emulated DSP's module and come back through
// ZQDSPAPI_ReadWriteData; construction faults reach the host; the raw parameter
// exports reach the same module.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "emulated_dsp_client.h"
#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

using nlohmann::json;

constexpr char kSpeakersOepid[] = "oepid:{0.0.0.00000000}.{5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11}";
constexpr wchar_t kIsstModule[] = L"{87D8A092-047A-4409-8255-F0890CF2E8DB}";
constexpr wchar_t kAcpModule[] = L"{B6298073-3207-4D27-9E24-7F02F14B0D70}";
constexpr wchar_t kSpeakers[] = L"{5D1F3C2A-7E44-4B8A-9C61-2F0A7D8E4B11}";

struct Notice {
  int32_t first, second;
  std::string text;
};
void RecordNotice(void* context, int32_t first, int32_t second, const char* text) {
  static_cast<std::vector<Notice>*>(context)->push_back({first, second, text ? text : ""});
}

json ShippedTopology() {
  return json::parse(test::ReadFile(ZQ_SOURCE_DIR "/tools/render/offload_topology.json"));
}
json& Wave(json& topology) { return topology["devices"][1]; }

// Param: true for the ACP platform (an AMD processor), false for iSST.
class OffloadE2eTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded());
    dsp_ = emulator::EmulatedDspLibrary();
    ASSERT_NE(dsp_, nullptr);
    dsp_->Reset();
    Use(ShippedTopology());
  }
  bool Acp() const { return GetParam(); }
  void Use(const json& topology) {
    { std::ofstream(dir_.File("topology.json"), std::ios::trunc) << topology.dump(); }
  }
  void* Initialize(const char* commandLine, int32_t hostType) {
    return lib_.Initialize(ZQDSPAPI_FLAG_HARDWARE, "iSST", commandLine, RecordNotice, &notices_, hostType);
  }
  int32_t Field(uint32_t paramId) {
    int32_t value = 0;
    EXPECT_EQ(dsp_->ReadField(paramId, 0, &value), 1);
    return value;
  }
  int32_t ReadInt(void* graph, int32_t type, size_t words = 1) {
    std::vector<int32_t> out(words, 0);
    EXPECT_EQ(lib_.ReadWriteData(graph, 0, type, nullptr, 0, reinterpret_cast<uint8_t*>(out.data())),
              static_cast<int64_t>(4 * words));
    return out[0];
  }
  // Waits (bounded) until the module's field holds `value`.
  int32_t WaitForField(uint32_t paramId, int32_t value) {
    for (int i = 0; i < 300 && Field(paramId) != value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Field(paramId);
  }
  // Waits until every transfer queued so far is in the module. A drained queue means
  // nothing is left to collect, while the last block may still be on its way; one
  // thread sends the blocks in turn, so once a count restart (-41 with 0) queued after
  // the drain has landed, all earlier blocks have too, and the count is its own 4 bytes.
  void WaitUntilAllLanded(void* graph) {
    ReadInt(graph, -43, 3);
    const int32_t zero = 0;
    lib_.ReadWriteData(graph, 0, ZQ_DATA_SEND_BYTES_RECEIVED, reinterpret_cast<const uint8_t*>(&zero), 4, nullptr);
    EXPECT_EQ(WaitForField(20, 4), 4);
  }
  // Enable switch and output level through the graph, then the thread's transfer.
  void SendAndCheck(void* graph) {
    ASSERT_NE(graph, nullptr);
    lib_.CreateComponent(graph, 0, 0, 48000, 48000);
    const uint8_t on = 1;
    lib_.SetParameter(graph, 0, ZQ_PARAM_IS_ENABLED, 0, &on, 1);
    const float level = 1.0f;
    lib_.SetParameter(graph, 0, ZQ_PARAM_OUTPUT_LEVEL, 0, reinterpret_cast<const uint8_t*>(&level), 4);
    WaitUntilAllLanded(graph);
    EXPECT_EQ(Field(0), 1);                   // IsEnabled
    EXPECT_EQ(Field(5), 0x7FFFFF00);          // OutputLevel: the graph sends 1.0 as a Q1.23 word
    EXPECT_EQ(ReadInt(graph, -43, 3), 4);     // the DSP's count, read back through the graph
    EXPECT_EQ(ReadInt(graph, -32), 0x08130101);  // the module's version, read from the DSP
    EmulatedDspStatistics statistics{};
    dsp_->GetStatistics(&statistics);
    EXPECT_GT(statistics.parameterBlocks, 0u);
    lib_.DisposeComponent(graph, 0, 0);
    lib_.Free(graph);
    for (const Notice& n : notices_) ADD_FAILURE() << "host notice " << n.first << " " << n.text;
  }

  test::TempDir dir_;
  test::ScopedEnv topologyEnv_{"ZQ_AUDIO_TOPOLOGY", dir_.File("topology.json")};
  test::ScopedEnv vendorEnv_{"ZQ_CPU_VENDOR", GetParam() ? "AuthenticAMD" : "GenuineIntel"};
  test::TestRegistry registry_;
  test::ZelkavLibrary lib_;
  const emulator::EmulatedDspClient* dsp_ = nullptr;
  std::vector<Notice> notices_;
};

TEST_P(OffloadE2eTest, ParametersReachTheModuleOfTheNamedEndpoint) { SendAndCheck(Initialize(kSpeakersOepid, 2)); }

TEST_P(OffloadE2eTest, ParametersReachTheModuleOfAnyEndpoint) { SendAndCheck(Initialize("", 3)); }

// The read/write-data types that reach the DSP, against the module's own fields.
TEST_P(OffloadE2eTest, BoardTypesReadAndWriteTheModule) {
  void* graph = Initialize(kSpeakersOepid, 2);
  ASSERT_NE(graph, nullptr);
  lib_.CreateComponent(graph, 0, 0, 48000, 48000);
  auto request = [&](int32_t type, int32_t value) {
    return lib_.ReadWriteData(graph, 0, type, reinterpret_cast<const uint8_t*>(&value), 4, nullptr);
  };

  // The graph's first values may take several transfers (ACP blocks hold 4092 bytes).
  // One thread sends the blocks in turn, so once a value queued after the queue
  // drained is in the module, every earlier block is too.
  ReadInt(graph, -43, 3);
  const uint8_t on = 1;
  EXPECT_EQ(lib_.ReadWriteData(graph, 0, ZQ_DATA_CAPTURE_LEVEL_METERS, &on, 1, nullptr), 0);
  EXPECT_EQ(WaitForField(15, 1), 1);  // CaptureLevelMeters

  // -41 restarts the DSP's count of received bytes; its own write is the first 4.
  EXPECT_EQ(request(-41, 0), 0);
  EXPECT_EQ(WaitForField(20, 4), 4);
  int32_t received[3] = {};
  EXPECT_EQ(
      lib_.ReadWriteData(graph, 0, ZQ_DATA_BYTES_RECEIVED_STATS, nullptr, 0, reinterpret_cast<uint8_t*>(received)), 12);
  EXPECT_EQ(received[0], 4);
  EXPECT_EQ(received[1], Field(21));
  EXPECT_EQ(received[2], Field(22));

  // -42 restarts the count of bytes the DSP answered; each read of -44 adds 4.
  EXPECT_EQ(request(-42, 0), 0);
  EXPECT_EQ(WaitForField(23, 0), 0);
  int32_t sent[3] = {};
  EXPECT_EQ(lib_.ReadWriteData(graph, 0, ZQ_DATA_BYTES_SENT_STATS, nullptr, 0, reinterpret_cast<uint8_t*>(sent)), 12);
  EXPECT_EQ(sent[0], 0);
  EXPECT_EQ(sent[1], Field(24));
  EXPECT_EQ(Field(23), 12);

  // Audio on the offload pin: the module's meters and counters, read through the graph.
  std::vector<int32_t> in(2 * 480, 0x20000000), out(2 * 480);
  ASSERT_EQ(dsp_->ProcessOffload(in.data(), out.data(), 480), 0);
  ASSERT_NE(Field(18), 0);
  float meters[2] = {};
  EXPECT_EQ(lib_.ReadWriteData(graph, 0, ZQ_DATA_OUTPUT_LEVEL_METERS, nullptr, 0, reinterpret_cast<uint8_t*>(meters)),
            8);
  EXPECT_EQ(meters[0], static_cast<float>(Field(18) / 2147483647.0));
  EXPECT_EQ(meters[1], static_cast<float>(Field(19) / 2147483647.0));
  EXPECT_EQ(ReadInt(graph, -33), Field(9));  // DSPCycleCount
  EXPECT_EQ(ReadInt(graph, -34), 480);       // DSPFrameCount

  // The smoothed rate moves 30 % of the way to 1 / (last transfer time) at each idle.
  double first = 0.0, second = 0.0;
  lib_.OnIdle(graph);
  EXPECT_EQ(lib_.ReadWriteData(graph, 0, ZQ_DATA_TRANSFER_RATE, nullptr, 0, reinterpret_cast<uint8_t*>(&first)), 8);
  lib_.OnIdle(graph);
  EXPECT_EQ(lib_.ReadWriteData(graph, 0, ZQ_DATA_TRANSFER_RATE, nullptr, 0, reinterpret_cast<uint8_t*>(&second)), 8);
  EXPECT_GT(first, 0.0);
  EXPECT_NEAR(second, first * 1.7, first * 1e-9);

  lib_.DisposeComponent(graph, 0, 0);
  lib_.Free(graph);
  for (const Notice& n : notices_) ADD_FAILURE() << "host notice " << n.first << " " << n.text;
}

TEST_P(OffloadE2eTest, AModuleThatCannotBeFoundIsReportedAndTheGraphRuns) {
  json topology = ShippedTopology();
  if (Acp()) {
    Wave(topology)["acpModules"] = json::array();
  } else {
    Wave(topology)["pins"][0]["version"] = 2;  // another interface version
  }
  Use(topology);
  void* graph = Initialize(kSpeakersOepid, 2);
  ASSERT_NE(graph, nullptr);
  const std::string expected = std::string(Acp() ? "Failed to communicate with ACP module."
                                                 : "Failed to communicate with iSST module.") +
                               "Loading done, failed to find PP module!";
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0].first, 0);
  EXPECT_EQ(notices_[0].text, expected);
  EXPECT_EQ(notices_[1].first, -1);  // no transport
  lib_.CreateComponent(graph, 0, 0, 48000, 48000);
  const uint8_t on = 1;
  lib_.SetParameter(graph, 0, ZQ_PARAM_IS_ENABLED, 0, &on, 1);
  EXPECT_EQ(ReadInt(graph, -32), 0);
  lib_.DisposeComponent(graph, 0, 0);
  lib_.Free(graph);
}

TEST_P(OffloadE2eTest, FailedWritesLeaveTheThreadRunning) {
  json topology = ShippedTopology();
  Wave(topology)["fail"] = {{"parameterSet", "0x80004005"}};
  Use(topology);
  void* graph = Initialize(kSpeakersOepid, 2);
  ASSERT_NE(graph, nullptr);
  lib_.CreateComponent(graph, 0, 0, 48000, 48000);
  const uint8_t on = 1;
  lib_.SetParameter(graph, 0, ZQ_PARAM_IS_ENABLED, 0, &on, 1);
  ReadInt(graph, -43, 3);
  EXPECT_EQ(Field(0), 0);                      // the write failed
  EXPECT_EQ(ReadInt(graph, -32), 0x08130101);  // reads still answer
  lib_.SetParameter(graph, 0, ZQ_PARAM_IS_ENABLED, 0, &on, 1);
  ReadInt(graph, -43, 3);  // the thread still takes writes
  lib_.DisposeComponent(graph, 0, 0);
  lib_.Free(graph);
  EXPECT_TRUE(notices_.empty());  // released without terminating the thread
}

TEST_P(OffloadE2eTest, RawParameterExportsReachTheSameModule) {
  const int32_t selector = Acp() ? 1 : 0;
  const wchar_t* module = Acp() ? kAcpModule : kIsstModule;
  const int32_t block[] = {(1 << 16) | 2, 1, 0x0D000000};  // OutputGain
  EXPECT_EQ(lib_.SendParameterData(selector, module, nullptr, 4096, block, sizeof block), 0);
  EXPECT_EQ(Field(2), 0x0D000000);
  uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(lib_.ReceiveParameterData(selector, module, kSpeakers, 8, out, 4), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{0x01, 0x01, 0x13, 0x08, 0xEE, 0xEE, 0xEE, 0xEE}));
  if (Acp()) {
    EmulatedDspStatistics before{}, after{};
    dsp_->GetStatistics(&before);
    std::vector<uint8_t> big(4093, 0);
    EXPECT_EQ(lib_.SendParameterData(2, kAcpModule, nullptr, 1, big.data(), 4093), 111);
    EXPECT_EQ(lib_.SendParameterData(-1, kAcpModule, nullptr, 1, big.data(), 4092), 0);
    dsp_->GetStatistics(&after);
    EXPECT_EQ(after.parameterBlocks, before.parameterBlocks + 1);
  }
  // Another endpoint: nothing found, the text on standard output.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(lib_.ReceiveParameterData(selector, module, L"{00000000-0000-0000-0000-000000000001}", 8, out, 4), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Loading done, failed to find PP module!\n");
}

INSTANTIATE_TEST_SUITE_P(Platforms, OffloadE2eTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Acp" : "Isst"; });

}  // namespace
}  // namespace zq
