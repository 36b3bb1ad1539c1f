// The DSP's peak meters: attack, decay by a growing step, and blocks of any length.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "effect/peak_meter.h"
#include "effect/sample_helpers.h"

namespace zq {
namespace {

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
  int32_t p = peak >> 8, s = step >> 8;
  for (int32_t word : samples) {
    const int32_t v = word >> 8;
    const int32_t magnitude = v < 0 ? (v == -0x800000 ? 0x7fffff : -v) : v;
    const int32_t decayed = std::max(p - s, 0);
    s = Round24(int64_t{s} * 0x10013a8);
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
    for (int32_t& w : block) w = Word(c.amplitude == 0 ? 0 : value(random)) | static_cast<int32_t>(random() & 0xff);
    int32_t peak = c.peak, step = c.step, expectedPeak = c.peak, expectedStep = c.step;
    UpdatePeakMeter(block.data(), peak, step, c.length);
    ReferencePeakMeter(block, expectedPeak, expectedStep);
    EXPECT_EQ(peak, expectedPeak) << c.step << " " << c.length;
    EXPECT_EQ(step, expectedStep) << c.step << " " << c.length;
  }
}

}  // namespace
}  // namespace zq
