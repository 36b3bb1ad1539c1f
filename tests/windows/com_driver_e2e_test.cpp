// Zelkav64.dll through its exports, with the emulated driver registered as the
// prefix's device enumerator class (scripts/test-windows registers it before this
// program runs and removes it afterwards): the library's own CoCreateInstance reaches
// the driver, the graph's parameters land in the hosted DSP's module, the driver's
// faults come back to the host as the texts it documents, and once the graph is freed
// every COM object the library took has been released.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <mmdeviceapi.h>
#include <devicetopology.h>
#include <propidl.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "emulated_dsp_client.h"
#include "platform/text.h"
#include "support/child_process.h"
#include "support/log_viewer.h"
#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

using nlohmann::json;

constexpr char kSpeakersOepid[] = "oepid:{0.0.0.00000000}.{5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11}";
constexpr char kNotFound[] = "Loading done, failed to find PP module!";
constexpr char kLoadingError[] = "Loading error!";

// The registered server, loaded from the build folder (the path the prefix has
// registered, so COM finds this very module) and kept loaded: COM may unload it when
// the library's apartment ends, and its counts must outlive that.
class DriverCounts {
 public:
  DriverCounts() {
    const std::wstring path = platform::Utf8ToWide(test::BinDir() + "/EmulatedAudioDriver.dll");
    module_ = LoadLibraryW(path.c_str());
    if (!module_) return;
    com_ = reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(module_, "ZqEmulatedDriverComObjects")));
    model_ = reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(module_, "ZqEmulatedDriverModelObjects")));
    misuses_ = reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(module_, "ZqEmulatedDriverMisuses")));
  }
  bool loaded() const { return com_ && model_ && misuses_; }
  int64_t Com() const { return com_(); }
  int64_t Model() const { return model_(); }
  // References released too often or used after their release.
  int64_t Misuses() const { return misuses_(); }

 private:
  using Count = int64_t (*)();
  HMODULE module_ = nullptr;
  Count com_ = nullptr;
  Count model_ = nullptr;
  Count misuses_ = nullptr;
};

const DriverCounts& Counts() {
  static const DriverCounts counts;
  return counts;
}

struct Notice {
  int32_t first;
  std::string text;
};
void RecordNotice(void* context, int32_t first, int32_t, const char* text) {
  static_cast<std::vector<Notice>*>(context)->push_back({first, text ? text : ""});
}

// References a test releases too often on purpose; the final check expects these.
int64_t g_deliberateMisuses = 0;

// After every program's last test (the shared offload and discovery cases included):
// nothing left, nothing released too often.
class NothingLeftAlive : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!Counts().loaded()) return;
    EXPECT_EQ(Counts().Com(), 0) << "COM objects left alive";
    EXPECT_EQ(Counts().Model(), 0) << "driver objects left alive";
    EXPECT_EQ(Counts().Misuses(), g_deliberateMisuses) << "references released too often";
  }
};
[[maybe_unused]] ::testing::Environment* const g_nothingLeftAlive =
    ::testing::AddGlobalTestEnvironment(new NothingLeftAlive);

class ComDriverTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded());
    ASSERT_TRUE(Counts().loaded()) << "EmulatedAudioDriver.dll missing beside the test";
    dsp_ = emulator::EmulatedDspLibrary();
    ASSERT_NE(dsp_, nullptr);
    dsp_->Reset();
    topology_ = json::parse(test::ReadFile(ZQ_SOURCE_DIR "/tools/render/offload_topology.json"));
    // The ACP module beside the iSST one, so either platform finds its own.
    topology_["devices"][1]["acpModules"] = json::array({"{B6298073-3207-4D27-9E24-7F02F14B0D70}"});
  }
  void TearDown() override {
    EXPECT_EQ(Counts().Com(), 0) << "COM objects left alive";
    EXPECT_EQ(Counts().Model(), 0) << "driver objects left alive";
    EXPECT_EQ(Counts().Misuses(), g_deliberateMisuses) << "references released too often";
  }
  void* Initialize() {
    { std::ofstream(dir_.File("topology.json"), std::ios::trunc) << topology_.dump(); }
    return lib_.Initialize(ZQDSPAPI_FLAG_HARDWARE, "iSST", kSpeakersOepid, RecordNotice, &notices_, 2);
  }
  int32_t Field(uint32_t paramId) {
    int32_t value = 0;
    EXPECT_EQ(dsp_->ReadField(paramId, 0, &value), 1);
    return value;
  }
  int32_t WaitForField(uint32_t paramId, int32_t value) {
    for (int i = 0; i < 300 && Field(paramId) != value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Field(paramId);
  }

  test::TempDir dir_;
  test::ScopedEnv topologyEnv_{"ZQ_AUDIO_TOPOLOGY", dir_.File("topology.json")};
  test::TestRegistry registry_;
  test::ZelkavLibrary lib_;
  const emulator::EmulatedDspClient* dsp_ = nullptr;
  json topology_;
  std::vector<Notice> notices_;
};

// While the graph runs the library holds the filter's KS control (a COM object of the
// registered server, not of the system's Core Audio); after Free it holds nothing.
TEST_P(ComDriverTest, GraphHoldsTheDriversControlUntilFree) {
  void* graph = Initialize();
  ASSERT_NE(graph, nullptr);
  EXPECT_TRUE(notices_.empty()) << notices_.front().text;
  EXPECT_GT(Counts().Com(), 0);
  lib_.CreateComponent(graph, 0, 0, 48000, 48000);
  const float level = 0.5f;
  lib_.SetParameter(graph, 0, -4, 0, reinterpret_cast<const uint8_t*>(&level), 4);
  EXPECT_EQ(WaitForField(5, 0x40000000), 0x40000000);  // OutputLevel: 0.5 as a Q1.31 word
  lib_.DisposeComponent(graph, 0, 0);
  lib_.Free(graph);
  EXPECT_EQ(Counts().Com(), 0);
}

// The objects as a COM caller sees them, created through the prefix's registration:
// interfaces by IID, strings and property values the caller frees with the COM
// allocator, and a reference released once too often counted, not freed twice.
TEST_P(ComDriverTest, ObjectsFollowTheComRules) {
  { std::ofstream(dir_.File("topology.json"), std::ios::trunc) << topology_.dump(); }
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  IMMDeviceEnumerator* enumerator = nullptr;
  ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                             reinterpret_cast<void**>(&enumerator)),
            S_OK);
  IMMDeviceCollection* devices = nullptr;
  ASSERT_EQ(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &devices), S_OK);
  UINT count = 0;
  EXPECT_EQ(devices->GetCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  IMMDevice* device = nullptr;
  ASSERT_EQ(devices->Item(0, &device), S_OK);
  LPWSTR id = nullptr;
  ASSERT_EQ(device->GetId(&id), S_OK);
  EXPECT_STREQ(id, L"{0.0.0.00000000}.{5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11}");
  CoTaskMemFree(id);
  IPropertyStore* store = nullptr;
  ASSERT_EQ(device->OpenPropertyStore(STGM_READ, &store), S_OK);
  const PROPERTYKEY endpointGuid{{0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 4};
  PROPVARIANT value;
  PropVariantInit(&value);
  ASSERT_EQ(store->GetValue(endpointGuid, &value), S_OK);
  ASSERT_EQ(value.vt, VT_LPWSTR);
  EXPECT_STREQ(value.pwszVal, L"{5D1F3C2A-7E44-4B8A-9C61-2F0A7D8E4B11}");
  EXPECT_EQ(PropVariantClear(&value), S_OK);
  IMMEndpoint* endpoint = nullptr;
  ASSERT_EQ(device->QueryInterface(__uuidof(IMMEndpoint), reinterpret_cast<void**>(&endpoint)), S_OK);
  EDataFlow flow = eCapture;
  EXPECT_EQ(endpoint->GetDataFlow(&flow), S_OK);
  EXPECT_EQ(flow, eRender);
  void* nothing = reinterpret_cast<void*>(1);
  EXPECT_EQ(device->QueryInterface(__uuidof(IPartsList), &nothing), E_NOINTERFACE);
  EXPECT_EQ(nothing, nullptr);
  for (IUnknown* object : std::initializer_list<IUnknown*>{endpoint, store, device, devices}) object->Release();
  EXPECT_EQ(Counts().Com(), 1);  // the enumerator
  const int64_t misusesBefore = Counts().Misuses();
  EXPECT_EQ(enumerator->Release(), 0u);
  EXPECT_EQ(enumerator->Release(), 0u);  // once too often
  ++g_deliberateMisuses;
  EXPECT_EQ(Counts().Misuses(), misusesBefore + 1);
  CoUninitialize();
}

// The driver's fault knobs through real COM: where the search gives up, the host is
// told which module could not be reached and why, the graph still runs without the
// DSP, and nothing the search took is left alive.
struct FaultCase {
  const char* name;
  const char* where;  // "" the enumerator, "speakers" the endpoint, "topology"/"wave" a filter
  const char* call;
  const char* why;    // the text after "Failed to communicate with ... module."
};

const FaultCase kFaults[] = {
    {"EnumeratorCreation", "", "Create", kLoadingError},
    {"EndpointEnumeration", "", "EnumAudioEndpoints", kLoadingError},
    {"EndpointTopology", "speakers", "ActivateDeviceTopology", kLoadingError},
    {"FilterLookup", "wave", "GetDevice", kNotFound},  // that endpoint is passed over
    {"FilterControl", "wave", "ActivateKsControl", kNotFound},
};

TEST_P(ComDriverTest, DriverFaultsReachTheHostAsTheirTexts) {
  for (const FaultCase& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    json topology = json::parse(test::ReadFile(ZQ_SOURCE_DIR "/tools/render/offload_topology.json"));
    topology["devices"][1]["acpModules"] = json::array({"{B6298073-3207-4D27-9E24-7F02F14B0D70}"});
    json* owner = &topology;
    if (std::string(fault.where) == "speakers") owner = &topology["endpoints"][0];
    if (std::string(fault.where) == "topology") owner = &topology["devices"][0];
    if (std::string(fault.where) == "wave") owner = &topology["devices"][1];
    (*owner)["fail"][fault.call] = "0x80004005";
    topology_ = topology;
    notices_.clear();
    void* graph = Initialize();
    ASSERT_NE(graph, nullptr);
    lib_.Free(graph);
    const std::string expected =
        std::string(GetParam() ? "Failed to communicate with ACP module." : "Failed to communicate with iSST module.") + fault.why;
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_[0].first, 0);
    EXPECT_EQ(notices_[0].text, expected);
    EXPECT_EQ(Counts().Com(), 0);
    EXPECT_EQ(Counts().Model(), 0);
  }
}

// The search's lines, as an APO host's graph sends them to the log viewer's pipe,
// walking the driver's topology through real COM.
class ComDriverLogTest : public ComDriverTest {
 protected:
  void SetUp() override {
    ComDriverTest::SetUp();
    viewer_ = test::StartLogViewer(0);
    ASSERT_FALSE(HasFailure());
  }
  // The viewer's lines of one graph's life, without their "ZELKAV[process:thread]: " prefix.
  std::vector<std::string> LinesOfAGraph() {
    { std::ofstream(dir_.File("topology.json"), std::ios::trunc) << topology_.dump(); }
    void* graph = lib_.Initialize(ZQDSPAPI_FLAG_HARDWARE, "iSST", kSpeakersOepid, RecordNotice, &notices_, 3);
    if (graph) lib_.Free(graph);
    std::vector<std::string> lines;
    for (const std::string& line : viewer_->ReadAvailableLines(500)) {
      const size_t text = line.find("]: ");
      lines.push_back(text == std::string::npos ? line : line.substr(text + 3));
    }
    return lines;
  }

  test::TempDir pipes_;
  test::ScopedEnv pipeDir_{"ZQ_PIPE_DIR", pipes_.path()};
  test::TestRegistry logging_{"[HKLM\\Software\\Quillon\\Logging\\APO]\n\"ZELKAV\"=dword:00000001\n"};
  std::unique_ptr<test::ChildProcess> viewer_;
};

// `lines` (indentation removed) hold `expected` in this order, other lines between.
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  size_t next = 0;
  for (const std::string& line : lines) {
    const size_t text = line.find_first_not_of(' ');
    if (next < expected.size() && text != std::string::npos && line.compare(text, std::string::npos, expected[next]) == 0) {
      ++next;
    }
  }
  if (next == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing in order: \"" << expected[next] << "\"";
}

TEST_P(ComDriverLogTest, SearchLinesReachTheViewer) {
  const std::vector<std::string> lines = LinesOfAGraph();
  SCOPED_TRACE(::testing::PrintToString(lines));
  EXPECT_TRUE(notices_.empty());
  EXPECT_TRUE(InOrder(lines, {"Devices count: 1", "Current device id: {0.0.0.00000000}.{5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11}",
                              "Calling IAudioInputSelector::Activate()...",
                              "Warning, failed to retrieve pin id! Result: 0x80070490", "end of connectors"}));
  std::vector<std::string> pinsProbed;
  for (const std::string& line : lines) {
    if (line.find("Using pin id: ") != std::string::npos) pinsProbed.push_back(line.substr(line.find("Using pin id: ")));
  }
  if (GetParam()) {
    EXPECT_TRUE(InOrder(lines, {"Looking for a connector that supports ACP...", "Using pin id: 0",
                                "Was able to receive ACP status = 16, select as ACPKsControl.",
                                "The reported DSP module version: 1.1.19.8"}));
    EXPECT_EQ(pinsProbed, (std::vector<std::string>{"Using pin id: 0"}));
  } else {
    EXPECT_EQ(pinsProbed, (std::vector<std::string>{"Using pin id: 0", "Using pin id: 1"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, ComDriverLogTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Acp" : "Isst"; });

INSTANTIATE_TEST_SUITE_P(Platforms, ComDriverTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Acp" : "Isst"; });

}  // namespace
}  // namespace zq
