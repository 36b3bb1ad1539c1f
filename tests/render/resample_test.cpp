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

// The renderer converts as the blocks stream past: chunks of any size give the
// one-shot conversion's length and, within a step of the 24-bit words, its samples.
TEST(ResampleTest, StreamingInChunksMatchesTheWholeFileConversion) {
  for (const auto& [from, to] : {std::pair{44100, 48000}, std::pair{48000, 22050}, std::pair{96000, 48000}}) {
    const render::Audio in = SineAudio(from, 997.0, 0.5, from / 3 + 17, 2);
    render::Audio whole;
    std::string error;
    ASSERT_TRUE(render::Resample(in, to, whole, error)) << error;
    render::StreamResampler stream(2, from, to);
    std::vector<int32_t> out;
    size_t done = 0;
    for (size_t chunk : {size_t{1}, size_t{37}, size_t{4096}, size_t{480}}) {
      for (; done + chunk <= static_cast<size_t>(in.frames()) / 2; done += chunk) {
        ASSERT_TRUE(stream.Process(&in.samples[2 * done], chunk, false, out, error)) << error;
      }
    }
    const size_t rest = static_cast<size_t>(in.frames()) - done;
    ASSERT_TRUE(stream.Process(&in.samples[2 * done], rest, true, out, error)) << error;
    ASSERT_EQ(out.size(), whole.samples.size()) << from << " -> " << to;
    int32_t largest = 0;
    for (size_t k = 0; k < out.size(); ++k) largest = std::max(largest, std::abs(out[k] - whole.samples[k]) >> 8);
    EXPECT_LE(largest, 1) << from << " -> " << to;
  }
}

}  // namespace
}  // namespace zq::test
