// The component's gates, clear request, fold-in and fan-out, as the graph drives it.
#include <algorithm>

#include "dspapi/components.h"
#include "dspapi/process.h"
#include "effect/sample_helpers.h"
#include "immersive_fixture.h"

namespace zq::test {
namespace {

using ImmersiveComponentTest = ImmersiveFixture;

bool AllZero(const std::vector<int32_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](int32_t s) { return s == 0; });
}

TEST_F(ImmersiveComponentTest, InitLeavesADisabledComponentWithUnityGainsAndTheDefaultDelay) {
  const ImmersiveState& s = state();
  EXPECT_EQ(s.Header.Enabled, 0);
  EXPECT_EQ(s.ItuDelay, 55);
  for (int32_t g : s.SpatialGains) EXPECT_EQ(g, 0x1fffffc0);
  EXPECT_EQ(s.Header.ComponentIdle, nullptr);
  EXPECT_EQ(s.Header.ComponentReadWriteData(component(), -20, nullptr, 0, nullptr), 0);
  // Fixed record 0 holds the converted LFE low-pass, tunable slot 5 the pass-through.
  EXPECT_NE(s.BiquadCoefficients[0].Words[0], 0x7fffff00);
  EXPECT_EQ(s.BiquadCoefficients[kFirstTunableBiquad + 5].Words[0], 0x7fffff00);
  EXPECT_EQ(s.FirCoefficientSets[0].Length, 128);
  EXPECT_EQ(s.FirCoefficientSets[0].Shift, 0);
}

TEST_F(ImmersiveComponentTest, OtherRatesAndMonoInputPassTheBuffersUnchanged) {
  EnableWithNeutralLimiter();
  struct Case {
    int32_t inputRate, outputRate, inputChannels;
  };
  for (const Case& c : {Case{44100, 48000, 2}, Case{48000, 44100, 2}, Case{96000, 96000, 2}, Case{48000, 48000, 1}}) {
    Prepare(2, 256);
    channels_[0] = TestSignal(256, 1);
    channels_[1] = TestSignal(256, 2);
    pointers_ = {channels_[0].data(), channels_[1].data()};
    buffers_.Channels = pointers_.data();
    Process(c.inputRate, c.outputRate, c.inputChannels);
    EXPECT_EQ(channels_[0], TestSignal(256, 1)) << c.inputRate << " " << c.outputRate << " " << c.inputChannels;
    EXPECT_EQ(channels_[1], TestSignal(256, 2));
  }
}

TEST_F(ImmersiveComponentTest, TheLimiterHoldsTheOutputSilentUntilItsFirstSettings) {
  ASSERT_EQ(Set(ZQ_IMMERSIVE_ENABLE, {1}), 1);
  Prepare(2, 480);
  channels_[0] = TestSignal(480, 3);
  channels_[1] = TestSignal(480, 4);
  Process();
  EXPECT_TRUE(AllZero(channels_[0]));
  EXPECT_TRUE(AllZero(channels_[1]));
  ASSERT_EQ(Set(ZQ_IMMERSIVE_LIMITER, FloatBytes({0.0f, 1.0f, 0.0f})), 12);
  channels_[0] = TestSignal(480, 3);
  Process();
  EXPECT_FALSE(AllZero(channels_[0]));
}

TEST_F(ImmersiveComponentTest, AClearRequestIsHonouredEvenWhenTheBlockIsThenSkipped) {
  EnableWithNeutralLimiter();
  Prepare(2, 256);
  channels_[0] = TestSignal(256, 5);
  channels_[1] = TestSignal(256, 6);
  Process();
  const ImmersiveState& s = state();
  ASSERT_NE(s.Limiters[0].Gain[0], 0);
  ASSERT_NE(s.DelayLines[0][54], 0);
  ClearComponents(graph_, 0);
  EXPECT_EQ(s.Header.ClearRequest, 1);
  Process(44100, 44100);
  EXPECT_EQ(s.Header.ClearRequest, 0);
  EXPECT_EQ(s.Limiters[0].Gain[0], 0);
  EXPECT_EQ(s.Limiters[1].Envelope[0], 0);
  for (const Biquad& b : s.Biquads) EXPECT_TRUE(std::all_of(std::begin(b.State), std::end(b.State), [](int32_t w) { return w == 0; }));
  for (const auto& line : s.DelayLines) EXPECT_TRUE(std::all_of(std::begin(line), std::end(line), [](int32_t w) { return w == 0; }));
  for (const auto& history : s.FirHistories) EXPECT_TRUE(std::all_of(history, history + 127, [](int32_t w) { return w == 0; }));
  EXPECT_EQ(BusyWord(state()), 0);
}

TEST_F(ImmersiveComponentTest, SixChannelsFanOutSilentCentreAndLfeAndRepeatTheFrontPair) {
  EnableWithNeutralLimiter();
  Prepare(6, 480);
  for (int32_t c = 0; c < 6; ++c) channels_[c] = TestSignal(480, 10 + c);
  Process();
  EXPECT_FALSE(AllZero(channels_[0]));
  EXPECT_FALSE(AllZero(channels_[1]));
  EXPECT_NE(channels_[0], channels_[1]);
  EXPECT_TRUE(AllZero(channels_[2]));
  EXPECT_TRUE(AllZero(channels_[3]));
  EXPECT_EQ(channels_[4], channels_[0]);
  EXPECT_EQ(channels_[5], channels_[1]);
}

// Renders `input` (one vector per channel) on a fresh component and returns the
// front pair.
class FoldInTest : public ImmersiveFixture {
 protected:
  std::vector<std::vector<int32_t>> Render(const std::vector<std::vector<int32_t>>& input) {
    DisposeComponent(graph_, 0, 0);
    CreateComponent(graph_, 0, 0, 48000, 48000);
    EnableWithNeutralLimiter();
    Prepare(static_cast<int32_t>(input.size()), static_cast<int32_t>(input[0].size()));
    channels_ = input;
    for (size_t c = 0; c < input.size(); ++c) pointers_[c] = channels_[c].data();
    Process();
    return {channels_[0], channels_[1]};
  }
};

TEST_F(FoldInTest, QuadAndSideChannelsFoldInAt0707) {
  const int32_t n = 300;
  const std::vector<int32_t> x = TestSignal(n, 21), silent(n, 0);
  std::vector<int32_t> scaled(n);
  ScaleBlock(x.data(), scaled.data(), n, 0x169fbe80);
  // A quad rear-left channel is the front left at 0.707, before the upmix.
  EXPECT_EQ(Render({silent, silent, x, silent}), Render({scaled, silent}));
  // An 8-channel side-left channel is the surround left at 0.707.
  EXPECT_EQ(Render({silent, silent, silent, silent, silent, silent, x, silent}),
            Render({silent, silent, silent, silent, scaled, silent}));
  // Three and five channels upmix the front pair and read nothing else; seven
  // channels do not read the seventh.
  EXPECT_EQ(Render({x, silent, x}), Render({x, silent}));
  EXPECT_EQ(Render({x, silent, silent, silent, silent}), Render({x, silent}));
  EXPECT_EQ(Render({x, silent, silent, silent, silent, silent, x}), Render({x, silent, silent, silent, silent, silent}));
}

TEST_F(FoldInTest, EightChannelsRepeatTheFrontPairOnSurroundAndSide) {
  const int32_t n = 200;
  std::vector<std::vector<int32_t>> input;
  for (int32_t c = 0; c < 8; ++c) input.push_back(TestSignal(n, 30 + c));
  Render(input);
  EXPECT_EQ(channels_[6], channels_[0]);
  EXPECT_EQ(channels_[7], channels_[1]);
  EXPECT_EQ(channels_[4], channels_[0]);
  EXPECT_TRUE(AllZero(channels_[3]));
}

TEST_F(ImmersiveComponentTest, BlocksSplitAnywhereGiveTheSameResult) {
  const int32_t n = 480;
  const std::vector<int32_t> l = TestSignal(n, 41), r = TestSignal(n, 42);
  EnableWithNeutralLimiter();
  Prepare(2, n);
  channels_ = {l, r};
  pointers_ = {channels_[0].data(), channels_[1].data()};
  buffers_.Channels = pointers_.data();
  Process();
  const auto whole = channels_;

  DisposeComponent(graph_, 0, 0);
  CreateComponent(graph_, 0, 0, 48000, 48000);
  EnableWithNeutralLimiter();
  std::vector<int32_t> outL, outR;
  for (int32_t piece : {1, 54, 55, 100, 270}) {
    const int32_t at = static_cast<int32_t>(outL.size());
    Prepare(2, piece);
    std::copy(l.begin() + at, l.begin() + at + piece, channels_[0].begin());
    std::copy(r.begin() + at, r.begin() + at + piece, channels_[1].begin());
    Process();
    outL.insert(outL.end(), channels_[0].begin(), channels_[0].end());
    outR.insert(outR.end(), channels_[1].begin(), channels_[1].end());
  }
  EXPECT_EQ(outL, whole[0]);
  EXPECT_EQ(outR, whole[1]);
}

TEST_F(ImmersiveComponentTest, BuffersLongerThanTheWorkAreasRunInPieces) {
  const int32_t n = 1300;
  EnableWithNeutralLimiter();
  Prepare(2, n);
  channels_[0] = TestSignal(n, 51);
  channels_[1] = TestSignal(n, 52);
  const auto input = channels_;
  Process();
  // The last piece was processed too: its output is not the input.
  EXPECT_FALSE(std::equal(channels_[0].begin() + 1100, channels_[0].end(), input[0].begin() + 1100));
}

}  // namespace
}  // namespace zq::test

namespace zq::test {
namespace {

// The graph hands buffers longer than 512 frames over in pieces; each piece must carry
// every channel the format names, or the component reads past the piece's list.
TEST_F(ImmersiveComponentTest, TheGraphsPiecesCarryEveryChannel) {
  EnableWithNeutralLimiter();
  const int32_t n = 1300;
  Prepare(6, n);
  for (int32_t c = 0; c < 6; ++c) channels_[c] = TestSignal(n, 60 + c);
  std::vector<int32_t*> pointers;
  for (auto& c : channels_) pointers.push_back(c.data());
  BufferList buffers{pointers.data()};
  StreamFormat format{6, 0x3F, n, 48000, {}, {}};
  ProcessGraph(graph_, &buffers, &format, &format);
  // The fan-out of the last piece reached the surround pair (before the graph's final
  // stage, which touches only the front pair), and centre and LFE are silent there.
  EXPECT_NE(channels_[4][1299], TestSignal(n, 64)[1299]);
  EXPECT_EQ(channels_[2][1299], 0);
  EXPECT_EQ(channels_[3][1299], 0);
}

}  // namespace
}  // namespace zq::test
