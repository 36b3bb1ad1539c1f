// The virtualiser's signal flow, seen through the spatial gains and single-channel inputs.
#include <algorithm>
#include <cstdlib>

#include "dspapi/components.h"
#include "chain/immersive_stage.h"
#include "immersive_fixture.h"

namespace zq::test {
namespace {

bool AllZero(const std::vector<int32_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](int32_t s) { return s == 0; });
}

class ImmersiveStageTest : public ImmersiveFixture {
 protected:
  // One 480-frame block of six channels, only `active` carrying a signal.
  void RenderSix(int32_t active, const std::vector<float>& gains) {
    EnableWithNeutralLimiter();
    SetGains(gains);
    Prepare(6, 480);
    channels_[active] = TestSignal(480, 7);
    Process();
  }
};

TEST_F(ImmersiveStageTest, GainsThatCloseEveryPathGiveSilence) {
  struct Case {
    const char* name;
    int32_t active;
    std::vector<int32_t> zeroGains;
    bool silent;
  };
  const Case cases[] = {
      {"g10 = 0 closes the output", 0, {10}, true},
      {"front left alone reaches the output", 0, {}, false},
      {"without g3 the direct path and the bass still carry front left", 0, {3}, false},
      {"direct path (g0) and bass (g2) closed, front FIR open", 0, {0, 2}, false},
      {"g0, g2 and g3 close every path of front left", 0, {0, 2, 3}, true},
      {"g1 closes the direct path like g0", 0, {1, 2, 3}, true},
      {"surround left: g0, g2 and g5 close it", 4, {0, 2, 5}, true},
      {"surround left: g8 closes the FIR side", 4, {0, 2, 8}, true},
      {"centre: g0, g2 and g4 close it", 2, {0, 2, 4}, true},
      {"centre: g7 closes the FIR side", 2, {0, 2, 7}, true},
      {"the LFE channel is silenced whatever the gains", 3, {}, true},
  };
  for (const Case& c : cases) {
    std::vector<float> gains = Gains(1.0f);
    for (int32_t g : c.zeroGains) gains[g] = 0.0f;
    RenderSix(c.active, gains);
    EXPECT_EQ(AllZero(channels_[0]) && AllZero(channels_[1]), c.silent) << c.name;
    ClearComponents(graph_, 0);  // the next case starts from clear filters
  }
}

TEST_F(ImmersiveStageTest, BassPathAloneCarriesFrontLeftToBothSides) {
  std::vector<float> gains = Gains(1.0f);
  gains[0] = gains[3] = 0.0f;  // only the bass path is left
  RenderSix(0, gains);
  EXPECT_FALSE(AllZero(channels_[0]));
  EXPECT_EQ(channels_[0], channels_[1]) << "the bass sum feeds both sides alike";
}

TEST_F(ImmersiveStageTest, DirectPathIsTheInputDelayedBy55SamplesOnItsOwnSide) {
  std::vector<float> gains = Gains(1.0f);
  gains[2] = gains[3] = 0.0f;
  EnableWithNeutralLimiter();
  SetGains(gains);
  // A step from sample 0: the direct path shows it from sample 55 on, in the left only.
  Prepare(6, 480);
  std::fill(channels_[0].begin(), channels_[0].end(), 0x04000000);
  Process();
  EXPECT_TRUE(AllZero(channels_[1]));
  EXPECT_TRUE(std::all_of(channels_[0].begin(), channels_[0].begin() + 55, [](int32_t s) { return s == 0; }));
  EXPECT_NE(channels_[0][55], 0);
  // Settled, it is the input through unity gains, pass-through biquads and a limiter
  // at unity: within a few 24-bit steps per stage.
  EXPECT_NEAR(channels_[0][479], 0x04000000, 64 * 256);
}

TEST_F(ImmersiveStageTest, WithSixChannelsTheUpmixGainHasNoEffect) {
  std::vector<float> gains = Gains(1.0f);
  RenderSix(0, gains);
  const auto reference = channels_;
  DisposeComponent(graph_, 0, 0);
  CreateComponent(graph_, 0, 0, 48000, 48000);
  gains[9] = 0.0f;
  RenderSix(0, gains);
  EXPECT_EQ(channels_[0], reference[0]);
  EXPECT_EQ(channels_[1], reference[1]);
}

TEST_F(ImmersiveStageTest, StereoInputIsVirtualisedAcrossTheImage) {
  EnableWithNeutralLimiter();
  Prepare(2, 480);
  const std::vector<int32_t> x = TestSignal(480, 9);
  channels_[0] = x;
  channels_[1] = x;
  Process();
  EXPECT_NE(channels_[0], x) << "a centre-panned input is changed";
  EXPECT_NE(channels_[1], x);
  Prepare(2, 480);
  channels_[0] = x;
  Process();
  int64_t energy = 0;
  for (int32_t s : channels_[1]) energy += std::abs(static_cast<int64_t>(s >> 8));
  EXPECT_GT(energy, 0) << "a hard-left input leaks into the right channel";
}

}  // namespace
}  // namespace zq::test
