/*
 * Checks the fixed-point multiply, logarithm and exponential against exact words and against the
 * floating-point functions. Linear values are unsigned or signed words with 1.0 at 2^29, and
 * logarithms are in octaves with 1.0 at 2^23, so dividing by the matching constant gives a real
 * number. Exact comparisons pin powers of two and the ends of the range, while the sweeps bound
 * the largest error in between.
 */
#include "effect/fixed_log_exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace zq {
namespace {

constexpr double kQ23 = 8388608.0;
constexpr double kQ29 = 536870912.0;

TEST(MulQ31Test, RoundsTheQ31Product) {
  EXPECT_EQ(MulQ31(0x40000000, 0x40000000), 0x20000000);  // 0.5 x 0.5
  EXPECT_EQ(MulQ31(3, 0x40000000), 2);                    // 1.5 rounds up
  EXPECT_EQ(MulQ31(-3, 0x40000000), -1);                  // -1.5 rounds towards +inf
  EXPECT_EQ(MulQ31(INT32_MIN, INT32_MIN), INT32_MIN);     // 1.0 does not fit: wraps as on the DSP
}

TEST(Log2FixedTest, NamedValues) {
  // 2^28 is 0.5 on the Q29 scale, whose log2 is -1; in Q23 that is -8388608, or -0x800000.
  EXPECT_EQ(Log2Fixed(1 << 28), -0x800000);  // exactly -1.0
  EXPECT_NEAR(Log2Fixed(static_cast<int32_t>(0.99 * kQ29)) / kQ23, -0.060, 0.001);
  EXPECT_NEAR(Log2Fixed(1 << 16) / kQ23, -4.53, 0.01);  // levels off below 2^23
  EXPECT_NEAR(Log2Fixed(1000) / kQ23, -4.53, 0.01);
  EXPECT_NEAR(Log2Fixed(0) / kQ23, -4.53, 0.01);
}

TEST(Log2FixedTest, FollowsLog2WithinTwoThousandthsInItsRange) {
  double worst = 0;
  for (double x = 0.27; x <= 0.82; x += 0.0005) {
    const double error = Log2Fixed(static_cast<int32_t>(x * kQ29)) / kQ23 - std::log2(x);
    worst = std::max(worst, std::fabs(error));
  }
  std::printf("Log2Fixed: largest error %.5f over 0.27 .. 0.82\n", worst);
  EXPECT_LT(worst, 0.002);
}

TEST(Exp2FixedTest, NamedValuesAndExactPowers) {
  EXPECT_EQ(Exp2Fixed(0), 0x20000000u);
  EXPECT_EQ(Exp2Fixed(-(1 << 23)), 0x10000000u);
  EXPECT_EQ(Exp2Fixed(2 << 23), 0x80000000u);
  // At k = -29 the expected word is 1, at k = 2 it is 0x80000000, which needs the unsigned type.
  for (int k = -29; k <= 2; ++k) {
    EXPECT_EQ(Exp2Fixed(k * (1 << 23)), 1u << (29 + k)) << k;
  }
}

TEST(Exp2FixedTest, FollowsPow2AcrossTheGainRange) {
  double worst = 0;
  for (double a = -12.0; a < 1.99; a += 0.001) {
    const double value = Exp2Fixed(static_cast<int32_t>(std::lround(a * kQ23))) / kQ29;
    // The ideal uses the argument after rounding to Q23, so the rounding of the input is not
    // counted as an error of Exp2Fixed.
    const double ideal = std::exp2(std::lround(a * kQ23) / kQ23);
    worst = std::max(worst, std::fabs(value / ideal - 1));
  }
  std::printf("Exp2Fixed: largest relative error %.2e over -12 .. 2 octaves\n", worst);
  EXPECT_LT(worst, 1e-4);
}

TEST(Exp2FixedTest, EndsOfTheRangeSaturate) {
  EXPECT_GE(Exp2Fixed(static_cast<int32_t>(2.4 * kQ23)), 0x80000000u);  // integer part 2: 4.0 and above
  EXPECT_EQ(Exp2Fixed(3 << 23), 0xffffffffu);
  EXPECT_EQ(Exp2Fixed(INT32_MAX), 0xffffffffu);
  EXPECT_EQ(Exp2Fixed(-30 * (1 << 23)), 0u);
  EXPECT_EQ(Exp2Fixed(-254 * (1 << 23)), 0u) << "must not wrap back to a large gain";
  EXPECT_EQ(Exp2Fixed(INT32_MIN), 0u);
  EXPECT_EQ(Exp2Fixed(-29 * (1 << 23)), 1u);
}

}  // namespace
}  // namespace zq
