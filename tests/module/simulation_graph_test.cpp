// The simulation path end to end: a graph with Hardware and Simulation on "iSST"
// creates the in-process module, parameters reach it through the parameterization
// thread, Process runs the audio through it, and the data requests read it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "boardlink/hifi2_board.h"
#include "dspapi/parameters.h"
#include "module/module_image.h"
#include "simulation_graph.h"

namespace zq::test {
namespace {

constexpr uint32_t kHardwareAndSimulation = ZQDSPAPI_FLAG_HARDWARE | ZQDSPAPI_FLAG_SIMULATION;

class SimulationGraphTest : public ::testing::Test {
 protected:
  SimulationEnvironment environment_;
};

TEST_F(SimulationGraphTest, DataRequestsReadTheModule) {
  HostGraph sim(kHardwareAndSimulation);
  ASSERT_NE(sim.graph, nullptr);
  ASSERT_NE(sim.graph->Board.transport, nullptr);
  ASSERT_TRUE(sim.Drain());  // the component's initial values
  EXPECT_EQ(static_cast<uint32_t>(sim.ReadInt(-32)), 0x08130101u);
  uint8_t flag = 0xff;
  EXPECT_EQ(sim.Data(ZQ_DATA_PROCESSED_FIRST_BUFFER, {}, &flag), 1);
  EXPECT_EQ(flag, 0);  // nothing processed yet
  sim.Run(ToneAndNoise(480, 0.1));
  EXPECT_EQ(sim.Data(ZQ_DATA_PROCESSED_FIRST_BUFFER, {}, &flag), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(sim.ReadInt(-34), 480);  // DSPFrameCount
  EXPECT_EQ(sim.Data(ZQ_DATA_SOFT_MUTE_IS_MUTED, {}, &flag), 1);
  EXPECT_EQ(flag, 0);  // not muted
}

// A mute request ramps the module's soft-mute gain down by the graph's per-sample
// factor until it holds at the minimum gain the graph sent.
TEST_F(SimulationGraphTest, MuteRequestRampsTheProcessedAudioDownToTheMinimumGain) {
  HostGraph sim(kHardwareAndSimulation);
  ASSERT_NE(sim.graph->Board.transport, nullptr);
  EXPECT_EQ(sim.SetFloats(ZQ_PARAM_SOFT_MUTE_MIN_GAIN, {0.707f}),
            4);  // minimum gain 0.707 over the default 50 ms at 48000 Hz
  EXPECT_EQ(sim.Data(ZQ_DATA_SOFT_MUTE, {1}, nullptr), 0);
  ASSERT_TRUE(sim.Drain());

  const int32_t frames = 4800;
  const int32_t level = 0x100000;  // 24-bit input value
  const std::vector<int32_t> in(size_t(frames) * 2, level << 8);
  const std::vector<int32_t> out = sim.Run(in);

  // The ramp in the module's Q22 words: g = g x k per sample from unity to the minimum.
  const double k = HalfGainToQ23(sim.graph->SoftMute.RampDown) / 4194304.0;
  const double minimum = 0x2D3F7D / 4194304.0;
  const double expectedSamples = std::log(minimum / (0x3fffff / 4194304.0)) / std::log(k);
  ASSERT_NEAR(expectedSamples, 2400, 30);  // 50 ms
  // The module's defaults pass the input at OutputLevel 4 x (1 - 2^-15) after >> 2.
  const double unmuted = out[0] >> 8;
  ASSERT_NEAR(unmuted, level, level / 16384.0);
  int32_t reached = -1;
  for (int32_t i = 0; i < frames && reached < 0; ++i) {
    if ((out[2 * i] >> 8) <= std::lround(unmuted * minimum) + 1) reached = i;
  }
  EXPECT_NEAR(reached, expectedSamples, expectedSamples * 0.02);
  // And it holds there.
  EXPECT_NEAR(out[2 * (frames - 1)] >> 8, unmuted * minimum, 2);
  EXPECT_NEAR(out[2 * (frames - 1) + 1] >> 8, unmuted * minimum, 2);
  uint8_t muted = 0;
  EXPECT_EQ(sim.Data(ZQ_DATA_SOFT_MUTE_IS_MUTED, {}, &muted), 1);
  EXPECT_EQ(muted, 1);
}

// The module path and the host path give the same samples for the same preset once
// the module's gain words are the graph's. One difference is documented: the host's
// final stage multiplies by exactly 4 with saturation, while the module's OutputLevel
// word cannot hold 4.0 (0x7FFFFF00 is 4 x (1 - 2^-23)); the two agree while the chain's
// output stays below 2^28 (half of full scale after the final stage) and differ by at
// most one 24-bit step above it.
TEST_F(SimulationGraphTest, ModulePathEqualsHostPathBitForBit) {
  HostGraph host(0);
  HostGraph sim(kHardwareAndSimulation);
  ASSERT_NE(sim.graph->Board.transport, nullptr);
  const std::vector<float> gains = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.55f, 0.65f, 0.75f, 0.85f, 0.95f, 0.7f};
  const std::vector<float> equaliser = {
      2, 120, 0.7f, 3.0f,  3, 900, 1.2f, -4.0f, 3, 3000, 2.0f, 2.5f,
      4, 9000, 0.7f, -3.0f, 1, 60, 0.7f, 0.0f,  3, 5500, 4.0f, 1.5f,
  };
  for (HostGraph* g : {&host, &sim}) {
    EXPECT_EQ(g->SetBool(ZQ_PARAM_IS_ENABLED, true), 1);
    SetInputGain(g->graph, 1.2f);
    EXPECT_EQ(g->SetFloats(ZQ_PARAM_OUTPUT_GAIN, {0.9f}), 4);
    EXPECT_EQ(g->SetFloats(ZQ_PARAM_OUTPUT_LEVEL, {1.0f}), 4);
    EXPECT_EQ(g->SetBool(ZQ_IMMERSIVE_ENABLE, true), 1);
    EXPECT_EQ(g->SetFloats(ZQ_IMMERSIVE_SPATIAL_GAINS, gains), 44);
    EXPECT_EQ(g->SetFloats(ZQ_IMMERSIVE_LIMITER, {-6.0f, 4.0f, 1.0f}), 12);
    EXPECT_EQ(g->SetFloats(ZQ_IMMERSIVE_EQUALISER, equaliser), 96);
  }
  ASSERT_TRUE(sim.Drain());
  const intel_adsp::qnaudio::ModuleWords& words = intel_adsp::qnaudio::TheModuleImage().Words;
  ASSERT_EQ(words.InputGain, host.graph->InputGain);
  ASSERT_EQ(words.OutputGain, host.graph->OutputGain);
  ASSERT_EQ(words.OutputLevel, 0x7FFFFF00);

  const std::vector<int32_t> in = ToneAndNoise(3 * 48000, 0.5);
  const std::vector<int32_t> expected = host.Run(in);
  const std::vector<int32_t> actual = sim.Run(in);
  // Below half of full scale the paths agree bit for bit; above it the module's output
  // level reads at most one 24-bit step lower.
  int64_t differing = 0, offByMoreThanAStep = 0, loud = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const bool belowHalfScale = expected[i] > -0x40000000 && expected[i] < 0x40000000;
    if (belowHalfScale) {
      differing += actual[i] != expected[i];
    } else {
      offByMoreThanAStep += std::abs(int64_t{actual[i]} - expected[i]) > 256;
    }
    loud += expected[i] != 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(offByMoreThanAStep, 0);
  EXPECT_GT(loud, int64_t(in.size() * 9 / 10));  // the chain really produced sound
}

// Samples whose lowest ten bits are clear: a right shift by two and a gain of 1.0 on
// the 24-bit word then give the same value, so the two paths can be compared exactly.
std::vector<int32_t> ShiftExactSignal(int32_t frames, double peak) {
  std::vector<int32_t> in = ToneAndNoise(frames, peak);
  for (int32_t& sample : in) sample &= ~0x3FF;
  return in;
}

// Below half of full scale the paths agree bit for bit; above it the module's output
// level word reads at most one 24-bit step lower than the host's exact x4.
void ExpectSamePaths(const std::vector<int32_t>& host, const std::vector<int32_t>& module) {
  ASSERT_EQ(host.size(), module.size());
  int64_t differing = 0, offByMoreThanAStep = 0;
  for (size_t i = 0; i < host.size(); ++i) {
    if (host[i] > -0x40000000 && host[i] < 0x40000000) {
      differing += module[i] != host[i];
    } else {
      offByMoreThanAStep += std::abs(int64_t{module[i]} - host[i]) > 256;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(offByMoreThanAStep, 0);
}

// With the input gain disabled the module shifts the channels by two instead of
// applying its input gain: the same samples as the host path at a gain of exactly 1.
TEST_F(SimulationGraphTest, DisabledInputGainShiftsInsteadOfGaining) {
  HostGraph host(0);
  HostGraph sim(kHardwareAndSimulation);
  ASSERT_NE(sim.graph->Board.transport, nullptr);
  for (HostGraph* g : {&host, &sim}) {
    EXPECT_EQ(g->SetBool(ZQ_PARAM_IS_ENABLED, true), 1);
    EXPECT_EQ(g->SetFloats(ZQ_PARAM_OUTPUT_GAIN, {0.9f}), 4);
    EXPECT_EQ(g->SetFloats(ZQ_PARAM_OUTPUT_LEVEL, {1.0f}), 4);
    EXPECT_EQ(g->SetBool(ZQ_IMMERSIVE_ENABLE, true), 1);
    // A whole preset, as in the bit-for-bit test above: the equaliser included, which
    // the two paths only share once it has been sent.
    EXPECT_EQ(g->SetFloats(ZQ_IMMERSIVE_SPATIAL_GAINS, std::vector<float>(11, 0.8f)), 44);
    EXPECT_EQ(g->SetFloats(ZQ_IMMERSIVE_LIMITER, {-6.0f, 4.0f, 1.0f}), 12);
    EXPECT_EQ(g->SetFloats(ZQ_IMMERSIVE_EQUALISER, {2, 120,  0.7f, 3.0f,  3, 900, 1.2f, -4.0f, 3, 3000, 2.0f, 2.5f,
                                                    4, 9000, 0.7f, -3.0f, 1, 60,  0.7f, 0.0f,  3, 5500, 4.0f, 1.5f}),
              96);
  }
  SetInputGain(host.graph, 1.0f);
  SetInputGain(sim.graph, 1.5f);
  EXPECT_EQ(sim.SetBool(ZQ_PARAM_DISABLE_INPUT_GAIN, true), 1);
  ASSERT_TRUE(sim.Drain());
  ASSERT_EQ(intel_adsp::qnaudio::TheModuleImage().Words.DisableInputGain, 1);

  const std::vector<int32_t> in = ShiftExactSignal(48000, 0.3);
  const std::vector<int32_t> expected = host.Run(in);
  ExpectSamePaths(expected, sim.Run(in));
  const auto sounding = std::count_if(expected.begin(), expected.end(), [](int32_t s) { return s != 0; });
  EXPECT_GT(sounding, static_cast<std::ptrdiff_t>(in.size() * 9 / 10)) << "the chain really produced sound";
}

// Disabled (the effect off), the bulk cut scales the audio before the shift unless
// NoBulkCut is set; both paths agree either way (to the module's 24-bit word).
TEST_F(SimulationGraphTest, DisabledPathHonoursNoBulkCut) {
  HostGraph host(0);
  HostGraph sim(kHardwareAndSimulation);
  ASSERT_NE(sim.graph->Board.transport, nullptr);
  for (HostGraph* g : {&host, &sim}) {
    EXPECT_EQ(g->SetBool(ZQ_PARAM_IS_ENABLED, false), 1);
    EXPECT_EQ(g->SetFloats(ZQ_PARAM_OUTPUT_LEVEL, {1.0f}), 4);
    EXPECT_EQ(g->SetFloats(ZQ_PARAM_BULK_CUT, {-6.0205999f}), 4);  // a bulk cut of one half
  }
  const std::vector<int32_t> in = ShiftExactSignal(4800, 0.4);
  for (const bool noBulkCut : {true, false}) {
    SCOPED_TRACE(noBulkCut ? "NoBulkCut" : "bulk cut");
    for (HostGraph* g : {&host, &sim}) EXPECT_EQ(g->SetBool(ZQ_PARAM_NO_BULK_CUT, noBulkCut), 1);
    ASSERT_TRUE(sim.Drain());
    ASSERT_EQ(intel_adsp::qnaudio::TheModuleImage().Words.BulkCut, host.graph->BulkCut);
    ASSERT_EQ(intel_adsp::qnaudio::TheModuleImage().Words.NoBulkCut, noBulkCut ? 1 : 0);
    const std::vector<int32_t> expected = host.Run(in);
    const std::vector<int32_t> module = sim.Run(in);
    if (noBulkCut) {
      ExpectSamePaths(expected, module);
    } else {
      // The cut leaves the two bits below the 24-bit word after the shift set; the
      // host's exact x4 brings them back, the module's output level (on the 24-bit
      // word) drops them: at most three 24-bit steps apart.
      int64_t apart = 0;
      for (size_t i = 0; i < in.size(); ++i) apart += std::abs(int64_t{module[i]} - expected[i]) > 3 * 256;
      EXPECT_EQ(apart, 0);
    }
    // Shifted by two and multiplied by four again: without the cut the input comes
    // back as it was; with it, at half its level.
    int64_t wrong = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      const int64_t wanted = noBulkCut ? in[i] : in[i] / 2;
      wrong += std::abs(expected[i] - wanted) > std::abs(wanted) / 10000 + 1024;
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace zq::test
