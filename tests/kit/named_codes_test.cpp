// The named codes of the public header against the codes the library handles, and
// against docs/api.md: a code the library gains or loses, or a name the reference
// lacks, fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "component/immersive_tables.h"
#include "dspapi/audio_graph.h"
#include "dspapi/component_types.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "dspapi/read_write_data.h"
#include "effect/biquad_tables.h"

namespace zq {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// name -> value of every "#define PREFIX... (value)" of the public header.
std::map<std::string, int32_t> HeaderCodes(const std::string& prefix) {
  const std::string header = ReadText(ZQ_SOURCE_DIR "/include/zqdspapi.h");
  const std::regex define("#define (" + prefix + "[A-Z0-9_]+) \\(?(-?[0-9]+)\\)?");
  std::map<std::string, int32_t> codes;
  for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it) {
    codes[(*it)[1]] = std::stoi((*it)[2]);
  }
  return codes;
}

std::set<int32_t> Values(const std::map<std::string, int32_t>& codes) {
  std::set<int32_t> values;
  for (const auto& [name, value] : codes) values.insert(value);
  return values;
}

// A component type that records whether the graph handed it a call.
struct RecordingState {
  Component header;
  int32_t calls;
};
int32_t RecordParameter(Component* c, int32_t, int32_t, const uint8_t*, int32_t, int32_t) {
  ++reinterpret_cast<RecordingState*>(c)->calls;
  return 0;
}
int64_t RecordData(Component* c, int32_t, const uint8_t*, int32_t, uint8_t*) {
  ++reinterpret_cast<RecordingState*>(c)->calls;
  return 0;
}
void RecordingInit(Component* c) {
  c->ComponentSetParameter = RecordParameter;
  c->ComponentReadWriteData = RecordData;
}
constexpr int32_t kRecordingType = 3;
const ComponentDescriptor kRecordingDescriptor{sizeof(RecordingState), RecordingInit, nullptr};

class NamedCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    graph_ = InitializeGraph(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
    ASSERT_NE(graph_, nullptr);
  }
  void TearDown() override {
    FreeGraph(graph_);
    RegisterComponentType(kRecordingType, nullptr);
  }
  RecordingState* CreateRecordingComponent() {
    RegisterComponentType(kRecordingType, &kRecordingDescriptor);
    CreateComponent(graph_, kRecordingType, 0, 48000, 48000);
    return reinterpret_cast<RecordingState*>(ComponentAt(graph_, 0));
  }
  AudioGraph* graph_ = nullptr;
};

constexpr int32_t kFirstProbe = -200;
constexpr int32_t kLastProbe = 200;

TEST_F(NamedCodes, GraphHandlesExactlyTheNamedParameterCodesAndTypes) {
  RecordingState* component = CreateRecordingComponent();
  ASSERT_NE(component, nullptr);
  std::vector<uint8_t> payload(128, 0);
  std::vector<uint8_t> output(4096, 0);
  std::set<int32_t> graphParameters, graphTypes;
  for (int32_t code = kFirstProbe; code <= kLastProbe; ++code) {
    int32_t before = component->calls;
    SetParameter(graph_, 0, code, 0, payload.data(), static_cast<int32_t>(payload.size()));
    if (component->calls == before) graphParameters.insert(code);
    before = component->calls;
    ReadWriteData(graph_, 0, code, payload.data(), 8, output.data());
    if (component->calls == before) graphTypes.insert(code);
  }
  EXPECT_EQ(graphParameters, Values(HeaderCodes("ZQ_PARAM_")));
  EXPECT_EQ(graphTypes, Values(HeaderCodes("ZQ_DATA_")));
}

// The immersive component answers the named codes with the payload sizes the header
// and the reference give, and refuses every other code.
TEST_F(NamedCodes, ImmersiveComponentConsumesTheNamedCodesOnly) {
  CreateComponent(graph_, ZQ_COMPONENT_IMMERSIVE, 0, 48000, 48000);
  ASSERT_NE(ComponentAt(graph_, 0), nullptr);
  const std::map<int32_t, int32_t> expectedSize = {
      {ZQ_IMMERSIVE_ENABLE, 1},       {ZQ_IMMERSIVE_LOCK, 1},         {ZQ_IMMERSIVE_LEVEL, 4},
      {ZQ_IMMERSIVE_LEVEL_ALT, 4},    {ZQ_IMMERSIVE_IGNORED_FLOAT, 4}, {ZQ_IMMERSIVE_SPATIAL_GAINS, 44},
      {ZQ_IMMERSIVE_STORED_FLOAT, 4}, {ZQ_IMMERSIVE_STORED_FLOATS, 48}, {ZQ_IMMERSIVE_LIMITER, 12},
      {ZQ_IMMERSIVE_EQUALISER, 96},   {ZQ_IMMERSIVE_FLAG_8, 1}};
  std::set<int32_t> expectedCodes;
  for (const auto& [code, size] : expectedSize) expectedCodes.insert(code);
  EXPECT_EQ(expectedCodes, Values(HeaderCodes("ZQ_IMMERSIVE_")));

  // Plausible settings for every code: peaking bands at 1 kHz, unit gains.
  std::vector<float> values(32, 1.0f);
  for (int band = 0; band < 6; ++band) {
    values[4 * band] = 1.0f;
    values[4 * band + 1] = 1000.0f;
    values[4 * band + 3] = 0.0f;
  }
  std::vector<uint8_t> payload(values.size() * 4);
  std::memcpy(payload.data(), values.data(), payload.size());
  const std::set<int32_t> graphCodes = Values(HeaderCodes("ZQ_PARAM_"));
  for (int32_t code = kFirstProbe; code <= kLastProbe; ++code) {
    if (graphCodes.count(code)) continue;
    const int32_t consumed = SetParameter(graph_, 0, code, 0, payload.data(), static_cast<int32_t>(payload.size()));
    const auto expected = expectedSize.find(code);
    EXPECT_EQ(consumed, expected == expectedSize.end() ? 0 : expected->second) << "code " << code;
    // One byte short of the payload changes nothing and consumes nothing.
    if (expected != expectedSize.end()) {
      EXPECT_EQ(SetParameter(graph_, 0, code, 0, payload.data(), expected->second - 1), 0) << "code " << code;
    }
  }
}

// Every name of the header, and every export the library's .def lists, has its entry
// in the reference; a code's entry gives its value on the same line.
TEST(ApiReference, NamesEveryCodeAndExport) {
  const std::string reference = ReadText(ZQ_SOURCE_DIR "/docs/api.md");
  ASSERT_FALSE(reference.empty());
  std::vector<std::string> lines;
  std::stringstream stream(reference);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  for (const char* prefix : {"ZQ_PARAM_", "ZQ_IMMERSIVE_", "ZQ_DATA_", "ZQDSPAPI_FLAG_", "ZQDSPAPI_HOST_"}) {
    for (const auto& [name, value] : HeaderCodes(prefix)) {
      // The reference writes negative codes with a minus sign (U+2212) or a hyphen.
      const std::string number = value < 0 ? "(-|\u2212)" + std::to_string(-value) : std::to_string(value);
      const std::regex valueToken("(^|[^0-9x-])" + number + "([^0-9]|$)");
      bool found = false;
      for (const std::string& line : lines) {
        if (line.find("`" + name + "`") != std::string::npos && std::regex_search(line, valueToken)) found = true;
      }
      EXPECT_TRUE(found) << name << " (" << value << ") has no line in docs/api.md";
    }
  }
  const std::string def = ReadText(ZQ_SOURCE_DIR "/src/dspapi/Zelkav64.def");
  const std::string header = ReadText(ZQ_SOURCE_DIR "/include/zqdspapi.h");
  const std::regex exportName("\\b((ZQDSPAPI|DSPUAPI)_[A-Za-z]+)\\b");
  int exports = 0;
  for (std::sregex_iterator it(def.begin(), def.end(), exportName), end; it != end; ++it, ++exports) {
    const std::string name = (*it)[1];
    EXPECT_NE(header.find(" " + name + "("), std::string::npos) << name << " is not declared in the header";
    EXPECT_NE(reference.find("### " + name), std::string::npos) << name << " has no section in docs/api.md";
  }
  EXPECT_EQ(exports, 15);
}

// The header's built-in equaliser payload is the library's starting design table read
// back through the slots each design feeds (pairs share one), and its latency constant
// is the direct path's delay.
TEST(HeaderContracts, BuiltInDesignsAndLatencyAreTheLibrarys) {
  const float payload[24] = ZQ_EQUALISER_BUILT_IN_DESIGNS;
  const int firstSlotOfDesign[6] = {0, 2, 3, 5, 7, 9};
  const int lastSlotOfDesign[6] = {1, 2, 4, 6, 8, 10};
  for (int design = 0; design < 6; ++design) {
    for (int slot : {firstSlotOfDesign[design], lastSlotOfDesign[design]}) {
      for (int value = 0; value < 4; ++value) {
        EXPECT_EQ(payload[4 * design + value], kInitialTunableBiquadDesigns[slot].Values[1 + value])
            << "design " << design << ", slot " << slot << ", value " << value;
      }
    }
  }
  EXPECT_EQ(ZQ_CHAIN_LATENCY_FRAMES, static_cast<int>(kItuDelayDefault));
}

}  // namespace
}  // namespace zq
