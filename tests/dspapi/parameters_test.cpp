#include "dspapi/parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dspapi/components.h"
#include "graph_fixture.h"

namespace zq {
namespace {

std::vector<uint8_t> FloatBytes(float v) { return test::ValueBytes(v); }

class ParametersTest : public test::GraphFixture {
 protected:
  int32_t Set(int32_t code, const std::vector<uint8_t>& data, int32_t id = 0) {
    return SetParameter(graph_, id, code, 0, data.data(), static_cast<int32_t>(data.size()));
  }
};

struct WordCase {
  int32_t code;
  float value;
  int32_t AudioGraph::*field;
  int32_t expected;
};

TEST_F(ParametersTest, GainCodesStoreTheirWords) {
  for (const WordCase& c : {WordCase{ZQ_PARAM_OUTPUT_LEVEL, 1.0f, &AudioGraph::OutputLevel, 0x7FFFFF00},
                            WordCase{ZQ_PARAM_OUTPUT_GAIN, 1.0f, &AudioGraph::OutputGain, 0x20000000},
                            WordCase{ZQ_PARAM_OUTPUT_GAIN, 5.0f, &AudioGraph::OutputGain, 0x7FFFFF00},
                            WordCase{ZQ_PARAM_BULK_CUT, -4.8f, &AudioGraph::BulkCut, kInitialBulkCut},
                            WordCase{ZQ_PARAM_BULK_CUT, 0.0f, &AudioGraph::BulkCut, 0x20000000},
                            WordCase{ZQ_PARAM_INPUT_GAIN, 0.5f, &AudioGraph::InputGain, 0x04000000},
                            WordCase{ZQ_PARAM_INPUT_GAIN, 1.0f, &AudioGraph::InputGain, 0x08000000}}) {
    EXPECT_EQ(Set(c.code, FloatBytes(c.value)), 4) << c.code;
    EXPECT_EQ(graph_->*c.field, c.expected) << c.code << " with " << c.value;
  }
  SetInputGain(graph_, 1.0f);
  EXPECT_EQ(graph_->InputGain, 0x08000000);
}

TEST_F(ParametersTest, FlagCodesConsumeOneByte) {
  struct Case {
    int32_t code;
    uint8_t AudioGraph::*field;
  };
  for (const Case& c :
       {Case{ZQ_PARAM_IS_ENABLED, &AudioGraph::IsEnabled}, Case{ZQ_PARAM_BYPASS_ALL, &AudioGraph::BypassAll},
        Case{ZQ_PARAM_NO_BULK_CUT, &AudioGraph::NoBulkCut},
        Case{ZQ_PARAM_DISABLE_INPUT_GAIN, &AudioGraph::DisableInputGain}}) {
    EXPECT_EQ(Set(c.code, {7, 0xAA}), 1) << c.code;
    EXPECT_EQ(graph_->*c.field, 1) << c.code;
    EXPECT_EQ(Set(c.code, {0}), 1) << c.code;
    EXPECT_EQ(graph_->*c.field, 0) << c.code;
  }
  EXPECT_EQ(Set(ZQ_PARAM_CLEAN_BUFFERS, {9, 9, 9, 9}), 4) << "clean buffers reads and ignores an integer";
}

TEST_F(ParametersTest, ShortDataIsRefusedAndChangesNothing) {
  const SoftMuteState muteBefore = graph_->SoftMute;
  const int32_t words[] = {graph_->InputGain, graph_->OutputGain, graph_->BulkCut, graph_->OutputLevel};
  for (int32_t code :
       {ZQ_PARAM_IS_ENABLED, ZQ_PARAM_OUTPUT_LEVEL, ZQ_PARAM_OUTPUT_GAIN, ZQ_PARAM_BYPASS_ALL, ZQ_PARAM_NO_BULK_CUT,
        ZQ_PARAM_INPUT_GAIN, ZQ_PARAM_BULK_CUT, ZQ_PARAM_SOFT_MUTE_TIME_MS, ZQ_PARAM_SOFT_MUTE_MIN_GAIN,
        ZQ_PARAM_DISABLE_INPUT_GAIN, ZQ_PARAM_SOFT_MUTE_MAX_GAIN, ZQ_PARAM_SOFT_MUTE_TYPE, ZQ_PARAM_CLEAN_BUFFERS}) {
    const bool isFlag = code == -2 || code == -18 || code == -19 || code == -29;
    EXPECT_EQ(Set(code, isFlag ? std::vector<uint8_t>{} : std::vector<uint8_t>{1, 2, 3}), 0) << code;
    EXPECT_EQ(SetParameter(graph_, 0, code, 0, nullptr, 4), 0) << code;
  }
  EXPECT_EQ(std::memcmp(&muteBefore, &graph_->SoftMute, sizeof muteBefore), 0);
  const int32_t wordsAfter[] = {graph_->InputGain, graph_->OutputGain, graph_->BulkCut, graph_->OutputLevel};
  EXPECT_TRUE(std::equal(std::begin(words), std::end(words), std::begin(wordsAfter)));
  EXPECT_EQ(graph_->IsEnabled, 1);
  EXPECT_EQ(graph_->BypassAll, 0);
}

TEST_F(ParametersTest, OtherCodesGoToTheNamedComponent) {
  EXPECT_EQ(Set(5, {1, 2, 3, 4, 5}, 3), 0) << "empty slot";
  CreateComponent(graph_, test::kFakeComponentType, 3, 44100, 16000);
  for (int32_t code : {5, 0, -1, -3, -20, -30, -34, INT32_MIN}) {
    EXPECT_EQ(SetParameter(graph_, 3, code, 1, nullptr, 5), 5) << code;
    EXPECT_EQ(test::AsFake(graph_->ComponentSlots[3])->lastParamCode, code);
  }
  EXPECT_EQ(test::AsFake(graph_->ComponentSlots[3])->lastParamChannel, 1);
  EXPECT_EQ(test::AsFake(graph_->ComponentSlots[3])->lastParamSampleRate, 44100);
  EXPECT_EQ(Set(5, {1}, 100), 0);
  EXPECT_EQ(Set(5, {1}, -1), 0);
  DisposeComponent(graph_, test::kFakeComponentType, 3);
}

TEST(HalfGainTest, DspFormOfSoftMuteGains) {
  struct Case {
    float x;
    int32_t expected;
  };
  for (const Case& c : {Case{1.0f, 0x3FFFFF}, Case{0.5f, 0x200000}, Case{0.707f, 0x2D3F7D}, Case{0.0f, 0},
                        Case{3.0f, 0x7FFFFF}, Case{-3.0f, -0x800000}, Case{-1.0f, -0x3FFFFF}}) {
    EXPECT_EQ(HalfGainToQ23(c.x), c.expected) << c.x;
  }
}

TEST_F(ParametersTest, SoftMuteFactorsFollowTheOutputRate) {
  EXPECT_EQ(Set(ZQ_PARAM_SOFT_MUTE_MIN_GAIN, FloatBytes(0.5f)), 4);
  EXPECT_EQ(graph_->SoftMute.SampleRate, 0) << "output format never set";
  EXPECT_EQ(graph_->SoftMute.RampUp, 1.0f);
  EXPECT_EQ(graph_->SoftMute.RampDown, 1.0f);

  graph_->OutputFormat.SampleRate = 48000;
  EXPECT_EQ(Set(ZQ_PARAM_SOFT_MUTE_TIME_MS, FloatBytes(50.0f)), 4);
  const float expected = static_cast<float>(std::pow(double(1.0f / 0.5f), double(1000.0f / (48000.0f * 50.0f))));
  EXPECT_EQ(graph_->SoftMute.RampUp, expected);
  EXPECT_EQ(graph_->SoftMute.RampDown, 2.0f - expected);
  StartSoftMute(graph_->SoftMute);
  EXPECT_EQ(graph_->SoftMute.SoftMuteRamp, graph_->SoftMute.RampDown);
  EXPECT_EQ(graph_->SoftMute.Muted, 0);
  StartSoftUnmute(graph_->SoftMute);
  EXPECT_EQ(graph_->SoftMute.SoftMuteRamp, expected);

  EXPECT_EQ(Set(ZQ_PARAM_SOFT_MUTE_TIME_MS, FloatBytes(0.0f)), 4);
  EXPECT_EQ(graph_->SoftMute.RampUp, 1.0f);
  StartSoftMute(graph_->SoftMute);
  EXPECT_EQ(graph_->SoftMute.Muted, 1);
  EXPECT_EQ(graph_->SoftMute.SoftMuteRamp, 1.0f);
  StartSoftUnmute(graph_->SoftMute);
  EXPECT_EQ(graph_->SoftMute.Muted, 0);
  EXPECT_EQ(graph_->SoftMute.CurrentGain, 1.0f);

  EXPECT_EQ(Set(ZQ_PARAM_SOFT_MUTE_TYPE, {2, 0, 0, 0}), 4);
  EXPECT_EQ(graph_->SoftMute.SoftMuteType, 2);
}

}  // namespace
}  // namespace zq
