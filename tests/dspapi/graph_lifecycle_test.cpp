#include <cstring>
#include <string>

#include "boardlink/param_table.h"
#include "boardlink/command_line.h"
#include "effect/sample_helpers.h"
#include "graph_fixture.h"

namespace zq {
namespace {

using GraphLifecycleTest = test::GraphFixture;

TEST_F(GraphLifecycleTest, InitialisesGainWordsFlagsAndSoftMute) {
  EXPECT_EQ(graph_->DSPComponentMaxId, -1);
  EXPECT_EQ(graph_->IsEnabled, 1);
  EXPECT_EQ(graph_->BypassAll, 0);
  EXPECT_EQ(graph_->InputGain, 0x04000000);
  EXPECT_EQ(graph_->OutputLevel, 0x7FFFFF00);
  EXPECT_EQ(graph_->OutputGain, 0x20000000);
  EXPECT_EQ(graph_->BulkCut, 0x126A0100);
  EXPECT_EQ(graph_->Hardware, 0);
  EXPECT_EQ(graph_->HostType, 2);
  EXPECT_EQ(graph_->Board.hostType, 2);
  EXPECT_NE(graph_->HostCallback, nullptr) << "a host without a routine gets an empty one";
  EXPECT_FALSE(graph_->Trace->enabled);

  const SoftMuteState& m = graph_->SoftMute;
  EXPECT_EQ(m.SoftMuteTimeMs, 50.0f);
  uint32_t minBits;
  std::memcpy(&minBits, &m.SoftMuteMinGain, 4);
  EXPECT_EQ(minBits, 0x3F34FDF4u);
  EXPECT_EQ(m.SampleRate, 44100);
  EXPECT_FLOAT_EQ(m.RampUp, 1.0001572f);
  EXPECT_EQ(m.RampDown, 2.0f - m.RampUp);
  EXPECT_EQ(m.SoftMuteRamp, 1.0f);
  EXPECT_EQ(m.Muted, 0);

  EXPECT_STREQ(graph_->Board.isstModuleId, L"{87D8A092-047A-4409-8255-F0890CF2E8DB}");
  EXPECT_STREQ(graph_->Board.acpModuleId, L"{B6298073-3207-4D27-9E24-7F02F14B0D70}");
}

TEST(GainWordTest, InitialWordsAreTheConversionsOfTheirGains) {
  EXPECT_EQ(GainToFixed(0.125), kInitialInputGain);
  EXPECT_EQ(GainToFixed(4.0), kInitialOutputLevel);
  EXPECT_EQ(GainToFixed(1.0), kInitialOutputGain);
  EXPECT_EQ(GainToFixed(0.57543993), kInitialBulkCut);
}

struct PlatformCase {
  const char* name;
  int32_t platform;
};

TEST(GraphPlatformTest, OnlyTheExactNameISSTSelectsTheGraphOwnedTable) {
  test::TestRegistry registry;
  for (const PlatformCase& c : {PlatformCase{"iSST", kPlatformIsst}, PlatformCase{"isst", kPlatformRtkUsb},
                                PlatformCase{"ISST", kPlatformRtkUsb}, PlatformCase{"iSST2", kPlatformRtkUsb},
                                PlatformCase{"RTKUSB", kPlatformRtkUsb}, PlatformCase{"", kPlatformRtkUsb},
                                PlatformCase{nullptr, kPlatformRtkUsb}}) {
    AudioGraph* graph = InitializeGraph(0, c.name, nullptr, nullptr, nullptr, 2);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->Board.platform, c.platform) << (c.name ? c.name : "(null)");
    EXPECT_EQ(graph->Board.paramTable == &LibraryParamTable(), c.platform == kPlatformRtkUsb);
    FreeGraph(graph);
  }
}

struct PresetCase {
  const char* commandLine;
  int32_t expected;
};

TEST(PresetVersionTest, TokenValueUpToTheNextSpace) {
  test::TestRegistry registry;
  for (const PresetCase& c : {PresetCase{"presetver:12 oepid:x", 12}, PresetCase{"a presetver:", 0},
                              PresetCase{"presetver:7abc", 7}, PresetCase{"none here", 0}, PresetCase{nullptr, 0},
                              PresetCase{"PRESETVER:5", 0}, PresetCase{"presetver:-3", -3},
                              PresetCase{"presetver:1 presetver:2", 1}, PresetCase{"presetver:99999999999", INT32_MAX},
                              PresetCase{"presetver:-99999999999", INT32_MIN}}) {
    AudioGraph* graph = InitializeGraph(0, "iSST", c.commandLine, nullptr, nullptr, 2);
    EXPECT_EQ(graph->PresetVersion, c.expected) << (c.commandLine ? c.commandLine : "(null)");
    FreeGraph(graph);
  }
}

TEST(CommandLineTest, ParsesLikeTheStandardConversion) {
  EXPECT_EQ(ParseDecimal("  42x"), 42);
  EXPECT_EQ(ParseDecimal("+8"), 8);
  EXPECT_EQ(ParseDecimal("x1"), 0);
  EXPECT_EQ(CommandLineValue("ohid:HDAUDIO\\X presetver:3", "ohid:"), "HDAUDIO\\X");
}

class GraphModuleOverrideTest : public ::testing::Test {
 protected:
  AudioGraph* Create() { return InitializeGraph(0, "iSST", "", nullptr, nullptr, 2); }
  test::TestRegistry registry_;
};

TEST_F(GraphModuleOverrideTest, EachOverrideReplacesOnlyItsOwnIdentifier) {
  registry_.Write("[HKLM\\Software\\Quillon\\APO]\n\"OverrideACPModuleGUID\"=\"{11111111-2222-3333-4444-555555555555}\"\n");
  AudioGraph* graph = Create();
  EXPECT_STREQ(graph->Board.acpModuleId, L"{11111111-2222-3333-4444-555555555555}");
  EXPECT_STREQ(graph->Board.isstModuleId, kDefaultIsstModuleId);
  FreeGraph(graph);
}

TEST_F(GraphModuleOverrideTest, LiteEditionIgnoresOverrides) {
  registry_.Write("[HKLM\\Software\\Quillon\\APO]\n\"OverrideISSTModuleGUID\"=\"{X}\"\n");
  test::ScopedEnv product("ZQ_PRODUCT_TYPE", "0xBD");
  AudioGraph* graph = Create();
  EXPECT_STREQ(graph->Board.isstModuleId, kDefaultIsstModuleId);
  FreeGraph(graph);
}

TEST_F(GraphModuleOverrideTest, OverrideTooLongForTheFieldIsRefused) {
  const std::string longest(127, 'A');
  registry_.Write("[HKLM\\Software\\Quillon\\APO]\n\"OverrideISSTModuleGUID\"=\"" + std::string(128, 'B') +
                  "\"\n\"OverrideACPModuleGUID\"=\"" + longest + "\"\n");
  AudioGraph* graph = Create();
  EXPECT_STREQ(graph->Board.isstModuleId, kDefaultIsstModuleId);
  EXPECT_EQ(std::wstring(graph->Board.acpModuleId), std::wstring(127, L'A')) << "127 characters still fit";
  FreeGraph(graph);
}

TEST_F(GraphModuleOverrideTest, ValueBeyondTheReadBufferKeepsTheDefault) {
  registry_.Write("[HKLM\\Software\\Quillon\\APO]\n\"OverrideISSTModuleGUID\"=\"" + std::string(600, 'C') + "\"\n");
  AudioGraph* graph = Create();
  EXPECT_STREQ(graph->Board.isstModuleId, kDefaultIsstModuleId);
  FreeGraph(graph);
}

}  // namespace
}  // namespace zq
