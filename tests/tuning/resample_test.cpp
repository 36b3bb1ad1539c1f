// Whole-file rate conversion: a sine keeps its frequency and level, lengths follow
// the ratio, and out-of-range rates are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "resample.h"
#include "tone_analysis.h"

namespace zq::test {
namespace {

TEST(ResampleTest, ASineKeepsItsFrequencyAndLevelBothWays) {
  for (const int32_t rate : {44100, 32000, 96000}) {
    const render::Audio in = SineAudio(rate, 1000.0, 0.5, rate / 2, 2);
    render::Audio up, back;
    std::string error;
    ASSERT_TRUE(render::Resample(in, 48000, up, error)) << error;
    ASSERT_EQ(up.sampleRate, 48000);
    ASSERT_EQ(up.channels, 2);
    EXPECT_EQ(up.frames(), 24000);
    const Tone tone = MeasureTone(up, 0, 1000.0);
    EXPECT_NEAR(tone.frequencyHz, 1000.0, 0.2) << rate;
    EXPECT_GT(tone.purity, 0.999) << rate;
    EXPECT_NEAR(tone.levelDb, 20 * std::log10(0.5), 0.01) << rate;
    for (int64_t i = 0; i < up.frames() * 2; ++i) ASSERT_EQ(up.samples[static_cast<size_t>(i)] & 0xff, 0);

    ASSERT_TRUE(render::Resample(up, rate, back, error)) << error;
    EXPECT_EQ(back.frames(), in.frames());
    EXPECT_NEAR(MeasureTone(back, 1, 1000.0).levelDb, 20 * std::log10(0.5), 0.01) << rate;
    // Away from the ends the round trip is the input within the 24-bit noise.
    for (int64_t i = rate / 10; i < in.frames() - rate / 10; i += 101) {
      ASSERT_NEAR(back.samples[static_cast<size_t>(2 * i)], in.samples[static_cast<size_t>(2 * i)], 64 * 256) << i;
    }
  }
}

TEST(ResampleTest, RatesOutsideTheRangeAreRefusedAndEqualRatesCopy) {
  const render::Audio in = SineAudio(44100, 1000.0, 0.5, 441, 1);
  render::Audio out;
  std::string error;
  EXPECT_FALSE(render::Resample(in, 1000, out, error));
  EXPECT_EQ(error, "sample rate 1000 Hz is outside 8000 .. 384000 Hz");
  ASSERT_TRUE(render::Resample(in, 44100, out, error));
  EXPECT_EQ(out.samples, in.samples);
}

}  // namespace
}  // namespace zq::test
