// The DSP's soft-mute ramp in its two modes, and its saturation at extreme settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "effect/sample_helpers.h"
#include "effect/soft_mute_ramp.h"

namespace zq {
namespace {

constexpr int32_t Word(int32_t value24) { return static_cast<int32_t>(static_cast<uint32_t>(value24) << 8); }

struct MuteFixture {
  ModuleSoftMute mute{};
  std::vector<int32_t> left, right, dryLeft, dryRight;
  explicit MuteFixture(int32_t n)
      : left(n, Word(1 << 20)), right(n, Word(-(1 << 20))), dryLeft(n, Word(1 << 21)), dryRight(n, Word(-(1 << 21))) {
    ResetModuleSoftMute(mute);
  }
  void Run(int32_t n) { ProcessSoftMuteRamp(mute, left.data(), right.data(), dryLeft.data(), dryRight.data(), n); }
};

TEST(SoftMuteRampTest, UnityFactorNeverTouchesTheSignal) {
  for (int32_t gain : {kSoftMuteUnity, 0x200000, 4194}) {
    MuteFixture f(16);
    f.mute.CurrentGain[0] = f.mute.CurrentGain[1] = gain;
    const auto before = f.left;
    f.Run(16);
    EXPECT_EQ(f.left, before) << gain;
    EXPECT_EQ(f.mute.CurrentGain[0], gain);
  }
  MuteFixture rising(4);  // a rising factor with the gain already at unity: nothing to do
  rising.mute.RampFactor[0] = 4209421;
  const auto before = rising.left;
  rising.Run(4);
  EXPECT_EQ(rising.left, before);
}

TEST(SoftMuteRampTest, ScaleModeRampsDownToTheMinimumAndReportsMuted) {
  MuteFixture f(2000);
  f.mute.RampFactor[0] = 4179186;  // 0.9964 per sample
  int32_t gain = kSoftMuteUnity;
  f.Run(2000);
  std::vector<int32_t> expectedLeft;
  for (int i = 0; i < 2000; ++i) {
    expectedLeft.push_back(Word(Round24(int64_t{1 << 20} * gain * 4)));
    gain = std::max(std::min(Round24(int64_t{4179186} * gain * 4), kSoftMuteUnity), 4194);
  }
  EXPECT_EQ(f.left, expectedLeft);
  EXPECT_EQ(f.right[0], Word(Round24(-(int64_t{1} << 20) * kSoftMuteUnity * 4)));
  EXPECT_EQ(f.mute.CurrentGain[0], 4194);
  EXPECT_EQ(f.mute.CurrentGain[1], 4194);
  EXPECT_EQ(f.mute.Muted, 1);

  f.mute.RampFactor[0] = 4209421;  // back up: unmuted after the first sample above the minimum
  f.Run(1);
  EXPECT_EQ(f.mute.Muted, 0);
  EXPECT_GT(f.mute.CurrentGain[0], 4194);
}

TEST(SoftMuteRampTest, CrossFadeModeMixesFromTheUnprocessedSignal) {
  MuteFixture f(1);
  f.mute.Mode = 1;
  f.mute.RampFactor[0] = 4209421;
  f.mute.CurrentGain[0] = 0x100000;  // 0.25
  f.mute.MaxGain[0] = 0x3fffff;
  f.Run(1);
  const int64_t gain = 0x100000;
  EXPECT_EQ(f.left[0], Word(Round24((int64_t{1 << 21} * (kSoftMuteUnity - gain) + int64_t{1 << 20} * gain) * 4)));
  EXPECT_EQ(f.dryLeft[0], Word(1 << 21)) << "the unprocessed signal is only read";

  MuteFixture top(50);
  top.mute.Mode = 1;
  top.mute.RampFactor[0] = 4209421;
  top.mute.CurrentGain[0] = 0x3f0000;
  top.mute.MaxGain[0] = 0x3f8000;
  top.Run(50);
  EXPECT_EQ(top.mute.CurrentGain[0], 0x3f8000) << "rises no further than the maximum";
}

// A minimum gain above the maximum wins the clamp, so the gain can sit near 2^31 while
// the factor is near +-2^31: the next step's product must saturate, not overflow.
TEST(SoftMuteRampTest, ExtremeFactorsAndMinimumsSaturateInsteadOfOverflowing) {
  struct Case {
    int32_t factor, minimum, maximum, mode;
  };
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  for (const Case c : {Case{kMin, (1 << 30) + 1, kSoftMuteUnity, 0}, Case{kMin + 1, kMax, kSoftMuteUnity, 0},
                       Case{kMax, kMax, kMax, 1}, Case{kMin, kMax, kMin, 1}}) {
    MuteFixture f(4);
    f.mute.Mode = c.mode;
    f.mute.RampFactor[0] = c.factor;
    f.mute.MinGain[0] = c.minimum;
    f.mute.MaxGain[0] = c.maximum;
    f.mute.CurrentGain[0] = 0x200000;  // below unity, so a rising factor ramps too
    f.Run(4);
    EXPECT_EQ(f.mute.CurrentGain[0], c.minimum) << c.factor << " " << c.minimum;
    EXPECT_EQ(f.mute.Muted, 1);
    if (c.mode == 0) {
      EXPECT_EQ(f.left[3], Word((1 << 23) - 1)) << "a huge gain saturates the sample";
      EXPECT_EQ(f.right[3], Word(-(1 << 23)));
    }
  }
}

}  // namespace
}  // namespace zq
