/*
 * Checks a peak meter and a soft-mute gain ramp in exact integer arithmetic, mostly against
 * expected values stepped one sample at a time. Both carry state from call to call in variables
 * the test owns: a peak and a step for the meter, a ModuleSoftMute for the ramp. Because results
 * must match bit for bit, a change in rounding, in clamp order or in when the state is updated
 * fails here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "effect/peak_meter.h"
#include "effect/sample_helpers.h"
#include "effect/soft_mute_ramp.h"

namespace zq {
namespace {

// Puts a 24-bit value in the upper bits of the word. The shift runs on an unsigned value because
// shifting a negative signed one was undefined before C++20.
constexpr int32_t Word(int32_t value24) { return static_cast<int32_t>(static_cast<uint32_t>(value24) << 8); }

TEST(PeakMeterTest, ASampleSetsThePeakAndSilenceDecaysItByAGrowingStep) {
  int32_t peak = 0, step = 0;
  std::vector<int32_t> one = {Word(-1000)};
  UpdatePeakMeter(one.data(), peak, step, 1);
  EXPECT_EQ(peak, Word(1000));
  EXPECT_EQ(step, Word(83));

  // Silence: the peak falls by the step before each sample, the step grows by 1.0003.
  int32_t expectedPeak = 1000, expectedStep = 83;
  std::vector<int32_t> silence(1, 0);
  // At 83 the growth is about 0.02 per sample and rounds away, so the step stays 83. Twelve
  // samples take the peak from 1000 to 4, and the thirteenth would go below zero and is clamped to
  // 0.
  for (int i = 0; i < 40; ++i) {
    UpdatePeakMeter(silence.data(), peak, step, 1);
    expectedPeak = std::max(expectedPeak - expectedStep, 0);
    expectedStep = Round24(int64_t{expectedStep} * 0x10013a8);
    EXPECT_EQ(peak, Word(expectedPeak)) << i;
    EXPECT_EQ(step, Word(expectedStep)) << i;
  }
  EXPECT_EQ(peak, 0);

  // One block of the same samples ends where single-sample blocks end.
  int32_t blockPeak = 0, blockStep = 0;
  std::vector<int32_t> stream(41, 0);
  stream[0] = Word(-1000);
  UpdatePeakMeter(stream.data(), blockPeak, blockStep, 41);
  EXPECT_EQ(blockPeak, peak);
  EXPECT_EQ(blockStep, step);
}

// Negating -0x800000 gives 0x800000, one more than 24 signed bits hold, so the magnitude has to be
// capped at 0x7fffff.
TEST(PeakMeterTest, NegativeFullScaleReadsAsTheLargestPositivePeak) {
  int32_t peak = 0, step = 0;
  std::vector<int32_t> block = {INT32_MIN, 0};
  UpdatePeakMeter(block.data(), peak, step, 1);
  EXPECT_EQ(peak, Word(0x7fffff));
  UpdatePeakMeter(block.data() + 1, peak, step, 1);
  EXPECT_EQ(peak, Word(0x7fffff - 83)) << "decays from the top, not from a negative reading";
}

TEST(PeakMeterTest, OnlyALouderSampleRestartsTheStep) {
  int32_t peak = Word(5000), step = Word(400);
  std::vector<int32_t> block = {Word(4000), Word(4900)};
  UpdatePeakMeter(block.data(), peak, step, 2);
  // 5000 - 400 = 4600 > 4000: decays; then 4600 - step' < 4900: new peak.
  EXPECT_EQ(peak, Word(4900));
  EXPECT_EQ(step, Word(83));
}

// The meter sample by sample, as the DSP steps it.
void ReferencePeakMeter(const std::vector<int32_t>& samples, int32_t& peak, int32_t& step) {
  // The meter works on 24-bit values; the low eight bits of the incoming state are dropped here
  // and come back as zero.
  int32_t p = peak >> 8, s = step >> 8;
  for (int32_t word : samples) {
    const int32_t v = word >> 8;
    const int32_t magnitude = v < 0 ? (v == -0x800000 ? 0x7fffff : -v) : v;
    const int32_t decayed = std::max(p - s, 0);
    // The step grows after it was used for this sample's decay, and before a new peak may replace
    // it with 83. Swapping these lines would shift each decay by one sample.
    s = Round24(int64_t{s} * 0x10013a8);
    // The comparison is strict: a sample equal to the decayed peak does not restart the step.
    if (decayed < magnitude) {
      p = magnitude;
      s = 83;
    } else {
      p = decayed;
    }
  }
  peak = Word(p);
  step = Word(s);
}

TEST(PeakMeterTest, BlocksOfAnyLengthEndWhereTheSampleBySampleMeterEnds) {
  // Steps that hold (0, 83, 1666), steps that grow (1667 and up) and a negative one;
  // loud, quiet and silent signals; lengths across the meter's internal pieces.
  struct Case {
    // Peak and step are given as full words, amplitude in 24-bit units. A negative step makes the
    // peak climb: from 300 with -5, 33 samples no louder than 200 end at 300 + 33 * 5 = 465.
    int32_t peak, step, amplitude, length;
  };
  const Case cases[] = {
      {0, 0, 1 << 22, 480},       {0, 83, 1 << 22, 1},        {Word(1 << 22), Word(83), 1000, 512},
      {Word(0x7fffff), Word(83), 0, 9000}, {Word(5000), Word(1666), 3000, 64}, {Word(5000), Word(1667), 3000, 64},
      {Word(1 << 22), Word(40000), 100, 700}, {Word(300), Word(-5), 200, 33}, {Word(-7), Word(83), 0x800000, 4097},
      {Word(0x7fffff), Word(0x7fffff), 1 << 20, 20000},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::uniform_int_distribution<int32_t> value(-c.amplitude, c.amplitude - 1);
    std::vector<int32_t> block(static_cast<size_t>(c.length));
    // The random low byte lies below the 24-bit value. The reference shifts it out, so the results
    // agree only if UpdatePeakMeter ignores it as well.
    for (int32_t& w : block) w = Word(c.amplitude == 0 ? 0 : value(random)) | static_cast<int32_t>(random() & 0xff);
    int32_t peak = c.peak, step = c.step, expectedPeak = c.peak, expectedStep = c.step;
    UpdatePeakMeter(block.data(), peak, step, c.length);
    ReferencePeakMeter(block, expectedPeak, expectedStep);
    EXPECT_EQ(peak, expectedPeak) << c.step << " " << c.length;
    EXPECT_EQ(step, expectedStep) << c.step << " " << c.length;
  }
}

// Processed and dry signals have different levels, 2^20 and 2^21, and opposite signs on left and
// right, so a mixed-up source or channel changes the result.
struct MuteFixture {
  ModuleSoftMute mute{};
  std::vector<int32_t> left, right, dryLeft, dryRight;
  explicit MuteFixture(int32_t n)
      : left(n, Word(1 << 20)), right(n, Word(-(1 << 20))), dryLeft(n, Word(1 << 21)), dryRight(n, Word(-(1 << 21))) {
    ResetModuleSoftMute(mute);
  }
  // Works in place on left and right and starts at index 0 on each call, so a second Run processes
  // the first results again. The count must not exceed the constructor's.
  void Run(int32_t n) { ProcessSoftMuteRamp(mute, left.data(), right.data(), dryLeft.data(), dryRight.data(), n); }
};

TEST(SoftMuteRampTest, UnityFactorNeverTouchesTheSignal) {
  // Gains have 22 fraction bits, so these include 0.5 and about 0.001. Even there the samples stay
  // unscaled while the factor is left at its reset value.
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
    // The sample is scaled before the gain moves, so the first one passes at unity. The next gain
    // is 4179186, giving 4179186 / 4 = 1044796.5, rounded up to 1044797. About 1,900 steps reach
    // the minimum, within the 2000 run.
    expectedLeft.push_back(Word(Round24(int64_t{1 << 20} * gain * 4)));
    gain = std::max(std::min(Round24(int64_t{4179186} * gain * 4), kSoftMuteUnity), 4194);
  }
  EXPECT_EQ(f.left, expectedLeft);
  EXPECT_EQ(f.right[0], Word(Round24(-(int64_t{1} << 20) * kSoftMuteUnity * 4)));
  EXPECT_EQ(f.mute.CurrentGain[0], 4194);
  // Only RampFactor[0] was set, yet the second channel's gain must follow it down.
  EXPECT_EQ(f.mute.CurrentGain[1], 4194);
  EXPECT_EQ(f.mute.Muted, 1);

  f.mute.RampFactor[0] = 4209421;  // back up: unmuted after the first sample above the minimum
  f.Run(1);
  EXPECT_EQ(f.mute.Muted, 0);
  // One step takes 4194 to 4209, which is already enough to clear Muted.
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
  // Both products are summed in 64 bits and rounded once: 0.75 * 2097152 + 0.25 * 1048576 =
  // 1835008. Rounding each product separately could differ in the last bit.
  EXPECT_EQ(f.left[0], Word(Round24((int64_t{1 << 21} * (kSoftMuteUnity - gain) + int64_t{1 << 20} * gain) * 4)));
  EXPECT_EQ(f.dryLeft[0], Word(1 << 21)) << "the unprocessed signal is only read";

  MuteFixture top(50);
  top.mute.Mode = 1;
  top.mute.RampFactor[0] = 4209421;
  top.mute.CurrentGain[0] = 0x3f0000;
  top.mute.MaxGain[0] = 0x3f8000;
  // The third step would pass 0x3f8000, so most of the 50 samples test that the gain stays at the
  // cap.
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
  // The first case is the smallest minimum that overflows with kMin: -2^31 * 2^30 * 4 is exactly
  // -2^63 and still fits in 64 bits, while one more in the gain does not.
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
    // Muted reports that the gain sits at its minimum, even when that minimum is far above unity.
    EXPECT_EQ(f.mute.Muted, 1);
    if (c.mode == 0) {
      // By the last sample the gain is at least 2^30, or 256 times unity, which takes 2^20 to 2^28
      // and well past the 24-bit range.
      EXPECT_EQ(f.left[3], Word((1 << 23) - 1)) << "a huge gain saturates the sample";
      EXPECT_EQ(f.right[3], Word(-(1 << 23)));
    }
  }
}

}  // namespace
}  // namespace zq
