/*
 * Runs single limiters on steady signals and compares the gain they settle at with the curve
 * computed in floating point. LimiterUnderTest ties a limiter to its settings, which a test has to
 * load before it feeds samples. SettledGain then processes blocks of constant magnitude and
 * returns the gain word, and GainDb turns that into decibels. Other tests look at the converted
 * setting words, the default settings and the reset.
 */
#include "effect/limiter.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>
#include <vector>

#include "effect/fixed_log_exp.h"

namespace zq {
namespace {

constexpr double kFullScale = 536870912.0;  // 2^29: full scale after the 12 dB headroom

struct LimiterUnderTest {
  LimiterParams params{};
  Limiter limiter{};
  LimiterUnderTest() {
    limiter.Params = &params;
    ResetLimiter(limiter);
  }
  // Feeds a steady level (as a fraction of full scale) and returns the settled gain word.
  int32_t SettledGain(double level, int32_t samples = 4800) {
    // The low byte is cleared as in a 24-bit sample; a level of 0.5 gives 0x10000000.
    const auto word = static_cast<int32_t>(static_cast<int64_t>(level * kFullScale) & ~int64_t{0xff});
    std::vector<int32_t> block(480);
    // Blocks are refilled each time because the limiter works in place. The sample count is
    // rounded up to whole blocks of 480; the usual 4800 samples are 100 ms at 48 kHz, long against
    // time constants of 0.5 and 1 ms.
    for (int32_t done = 0; done < samples; done += 480) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = (i % 2) ? word : -word;  // steady |x|
      ProcessLimiter(limiter, block.data(), 480);
    }
    // The last index, 479, is odd and so holds +word. A gain of 1.0 is 2^29, which MulQ31 turns
    // into a quarter of the sample, hence the factor 4.
    EXPECT_EQ(block.back(), MulQ31(limiter.Gain[0], word) * 4);
    return limiter.Gain[0];
  }
};

double GainDb(int32_t gainWord) { return 20 * std::log10(gainWord / kFullScale); }

// With A = 1.0 nothing of the input reaches the envelope, so it stays at the zero left by the
// reset, and so does the gain.
TEST(LimiterTest, DefaultsHoldTheGainAtZero) {
  LimiterUnderTest t;
  LoadLimiterDefaults(t.params);
  EXPECT_EQ(t.params.Words[0], 0x40000000);  // A = 1.0 normalised by one shift
  EXPECT_EQ(t.params.Words[17], 1);          // sh1
  EXPECT_EQ(t.params.Words[8], 0x40000000);  // S = 1.0 (Q23) << 7
  EXPECT_EQ(t.params.Words[16], 1);          // sh2
  EXPECT_EQ(t.params.Words[12], 0x302a3050);
  EXPECT_EQ(t.params.Words[15], 0x1542a600);
  std::vector<int32_t> block = {0x10000000, -0x10000000, 0x1fffff00, 12345 << 8};
  for (int pass = 0; pass < 3; ++pass) ProcessLimiter(t.limiter, block.data(), 4);
  EXPECT_EQ(block, std::vector<int32_t>(4, 0));
  EXPECT_EQ(t.limiter.Envelope[0], 0);
  EXPECT_EQ(t.limiter.Gain[1], 0);
}

TEST(LimiterTest, SetupConvertsWithTruncationTowardZero) {
  LimiterParams params{};
  SetupLimiter(params, 0.0005, 0.001, -6.0f, 6.0f, 0.0f, 48000);
  EXPECT_FLOAT_EQ(params.A, static_cast<float>(std::exp(-1.0 / 24)));
  EXPECT_FLOAT_EQ(params.R, static_cast<float>(std::exp(-1.0 / 48)));
  EXPECT_FLOAT_EQ(params.Offset, -5.0f);
  EXPECT_FLOAT_EQ(params.K1, 6.0206f);
  EXPECT_FLOAT_EQ(params.K2, 0.166096404f);
  // -6 x 2^23 is -50331648; adding 0.5 and dropping the fraction gives -50331647, one above the
  // exact product.
  EXPECT_EQ(params.Words[4], -50331647);  // -6 x 2^23 + 0.5, truncated toward zero
  EXPECT_EQ(params.Words[5], -50331647);
  EXPECT_EQ(params.Words[10], -41943039);  // O = -5 dB
  EXPECT_EQ(params.Words[6], 0);
  EXPECT_EQ(params.Words[17], 0);  // A, R below 1.0 (Q29) take the full two shifts
  EXPECT_EQ(params.Words[0], static_cast<int32_t>(std::trunc(double{params.A} * kFullScale + 0.5)) * 4);
  EXPECT_EQ(params.Words[2], static_cast<int32_t>(std::trunc(double{params.R} * kFullScale + 0.5)) * 4);
  EXPECT_EQ(params.Words[16], 0);  // S = -0.833 (Q23) takes all eight shifts
  EXPECT_EQ(params.Words[8], static_cast<int32_t>(std::trunc(double{params.Slope} * 8388608.0 + 0.5)) * 256);

  SetupLimiter(params, 0.0005, 0.001, -6.0f, 0.0f, 1e30f, 48000);  // ratio 0, absurd makeup
  EXPECT_EQ(params.Words[6], INT32_MAX) << "saturates instead of overflowing";
}

TEST(LimiterTest, SettlesAtTheNamedExample) {
  LimiterUnderTest t;
  SetupLimiter(t.params, 0.0005, 0.001, -6.0f, 6.0f, 0.0f, 48000);
  // Near full scale Log2Fixed returns about -0.060 octave, or -0.36 dB, for 0.99. Times the slope
  // of -0.833 this is +0.30, and with the offset of -5 the gain is -4.70 dB; an exact logarithm
  // would give -4.93.
  const double db = GainDb(t.SettledGain(0.99));
  std::printf("gain at 0.99 x full scale: %.3f dB\n", db);
  EXPECT_NEAR(db, -4.70, 0.01);
}

struct CurveCase {
  float threshold, ratio, makeup;
};
void PrintTo(const CurveCase& c, std::ostream* os) {
  *os << "threshold " << c.threshold << " dB, ratio " << c.ratio << ", makeup " << c.makeup << " dB";
}

class LimiterCurveTest : public ::testing::TestWithParam<CurveCase> {};

// In the log's accurate range (0.27 .. 0.82 of full scale) the settled gain is the
// static curve to within the log error (0.002 octave = 0.012 dB on the level, times
// the slope) plus the exp error; levels within that of the knee are skipped.
TEST_P(LimiterCurveTest, SettledGainFollowsTheStaticCurve) {
  const CurveCase& c = GetParam();
  const double slope = 1.0 / c.ratio - 1.0;
  double worst = 0, previousOutput = -1e9;
  int above = 0, below = 0;
  for (double level = 0.27; level <= 0.82; level += 0.01) {
    // A new limiter for each level, so no result depends on the level before it.
    LimiterUnderTest t;
    SetupLimiter(t.params, 0.0005, 0.001, c.threshold, c.ratio, c.makeup, 48000);
    const double levelDb = 20 * std::log10(level);
    if (std::fabs(levelDb - c.threshold) < 0.02) continue;
    // For threshold -6, ratio 6 and level 0.82 (-1.72 dB) this is 1.44 - 5 = -3.56 dB. At the
    // threshold the two terms cancel, so both branches meet at the makeup gain.
    const double expected = levelDb < c.threshold ? c.makeup : slope * levelDb + (1 - 1 / c.ratio) * c.threshold + c.makeup;
    const double actual = GainDb(t.SettledGain(level));
    (levelDb < c.threshold ? below : above)++;
    worst = std::max(worst, std::fabs(actual - expected));
    EXPECT_NEAR(actual, expected, 0.02) << "level " << levelDb << " dB";
    EXPECT_GE(actual + levelDb, previousOutput - 0.02) << "the output level must not fall as the input rises";
    previousOutput = actual + levelDb;
  }
  std::printf("threshold %.1f ratio %.1f makeup %.1f: %d levels below, %d above, largest error %.4f dB\n",
              c.threshold, c.ratio, c.makeup, below, above, worst);
}

INSTANTIATE_TEST_SUITE_P(Curves, LimiterCurveTest,
                         ::testing::Values(CurveCase{-6, 6, 0}, CurveCase{-9, 2, 0}, CurveCase{-4, 20, 3},
                                           CurveCase{-20, 4, -2}, CurveCase{0, 3, 6}));

TEST(LimiterTest, QuietInputsGetTheMakeupGain) {
  // The two lowest levels lie where the logarithm has levelled off at -4.53 octaves, about -27 dB.
  // That is still well below the threshold of -6 dB, so the reading does not change the gain.
  for (double level : {0.001, 0.02, 0.1, 0.2}) {
    LimiterUnderTest t;
    SetupLimiter(t.params, 0.0005, 0.001, -6.0f, 4.0f, 3.0f, 48000);
    EXPECT_NEAR(GainDb(t.SettledGain(level)), 3.0, 0.01) << level;
  }
}

TEST(LimiterTest, MakeupOfTwelveDecibelsOrMoreStaysAPositiveGain) {
  LimiterUnderTest t;
  // 15 dB is a factor of 5.6, whereas a signed word with 1.0 at 2^29 ends just below 4.0, or 12.04
  // dB.
  SetupLimiter(t.params, 0.0005, 0.001, 0.0f, 2.0f, 15.0f, 48000);
  const int32_t gain = t.SettledGain(0.01, 48000);
  EXPECT_GT(gain, 0x7fff0000) << "held just below 4.0, not read as negative";
  EXPECT_LE(gain, 0x7fffff00);
}

TEST(LimiterTest, ResetClearsAllPairs) {
  LimiterUnderTest t;
  SetupLimiter(t.params, 0.0005, 0.001, -6.0f, 6.0f, 0.0f, 48000);
  t.SettledGain(0.5, 480);
  // Set by hand to make sure there is something to clear; the block before it gives the limiter a
  // signal to work on.
  t.limiter.Spare[0] = t.limiter.Spare[1] = 7;
  ResetLimiter(t.limiter);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(t.limiter.Envelope[i], 0);
    EXPECT_EQ(t.limiter.Gain[i], 0);
    EXPECT_EQ(t.limiter.Spare[i], 0);
  }
}

}  // namespace
}  // namespace zq
