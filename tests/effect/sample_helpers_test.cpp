/*
 * Pins down the fixed-point rules that the block routines build on: how a wide accumulator is
 * rounded to 24 bits, how floats become left-aligned words, and which block operations saturate
 * and which wrap. Expected values are exact and sit mostly at the edges, such as halves, full
 * scale and NaN, because a result off by one unit there means a changed rounding rule.
 */
#include "effect/sample_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effect/block_ops.h"

namespace zq {
namespace {

constexpr int32_t Word(int32_t value24) { return static_cast<int32_t>(static_cast<uint32_t>(value24) << 8); }

TEST(Round24Test, RoundsHalfUpAndClamps) {
  // The accumulator has 24 fraction bits, so 2^24 stands for one output unit and 2^23 for a half.
  struct Case {
    int64_t acc;
    int32_t expected;
  } cases[] = {
      {0, 0},
      {(int64_t{1} << 23) - 1, 0},          // just below one half
      {int64_t{1} << 23, 1},                // one half rounds up
      {-(int64_t{1} << 23), 0},             // minus one half rounds towards +inf
      {-(int64_t{1} << 23) - 1, -1},
      {int64_t{5} << 24, 5},
      {int64_t{1} << 50, (1 << 23) - 1},    // clamped high
      {-(int64_t{1} << 50), -(1 << 23)},    // clamped low
  };
  for (const Case& c : cases) EXPECT_EQ(Round24(c.acc), c.expected) << c.acc;
}

TEST(FloatToQ23Test, ScalesBy8388607TruncatesAndClamps) {
  // The product gets 0.5 added and is then cut toward zero: 0.5 gives 4194303.5 + 0.5 = 4194304.
  // NaN needs its own path, as converting it to an integer is undefined.
  struct Case {
    double x;
    int32_t expected24;
  } cases[] = {
      {1.0, 0x7fffff},  {-1.0, -8388606},  // -8388607 + 0.5 truncates toward zero
      {0.5, 4194304},   {0.0, 0},
      {2.0, 0x7fffff},  {-2.0, -8388608},
      {1e300, 0x7fffff}, {-1e300, -8388608},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToQ23(c.x), Word(c.expected24)) << c.x;
  EXPECT_EQ(FloatToQ23(1.0), static_cast<int32_t>(0x7fffff00));
  // Gains are stored at a quarter of their value, which leaves room for factors up to 4.0, where
  // the word reaches full scale.
  EXPECT_EQ(GainToFixed(1.0), FloatToQ23(0.25));
  EXPECT_EQ(GainToFixed(4.0), static_cast<int32_t>(0x7fffff00));
}

TEST(ScaleBlockTest, UnityPassesZeroSilencesHalfRoundsInPlace) {
  std::vector<int32_t> x = {Word(1000), Word(-1000), Word(0x7fffff), Word(-0x800000), Word(3)};
  std::vector<int32_t> y(x.size());
  ScaleBlock(x.data(), y.data(), 5, kUnityGain);
  EXPECT_EQ(y, x);
  ScaleBlock(x.data(), y.data(), 5, 0);
  EXPECT_EQ(y, std::vector<int32_t>(5, 0));
  ScaleBlock(x.data(), x.data(), 5, 0x10000000);  // 0.5, in place
  // Halves round up: 3 gives 1.5 and then 2, and 0x7fffff gives 4194303.5 and then 0x400000.
  EXPECT_EQ(x, (std::vector<int32_t>{Word(500), Word(-500), Word(0x400000), Word(-0x400000), Word(2)}));
}

TEST(BlockOpsTest, MacAddsWithOneRounding) {
  std::vector<int32_t> x = {Word(1000), Word(-1000), Word(0x7fffff)};
  std::vector<int32_t> y = {Word(10), Word(10), Word(0x7fffff)};
  MacBlock(x.data(), y.data(), 3, 0x10000000);  // + 0.5 x
  EXPECT_EQ(y, (std::vector<int32_t>{Word(510), Word(-490), Word(0x7fffff)}));  // last one saturates
}

TEST(BlockOpsTest, AddAndSubtractWrapWithoutSaturating) {
  std::vector<int32_t> a = {Word(0x7fffff), Word(5), Word(-0x800000)};
  std::vector<int32_t> b = {Word(1), Word(7), Word(1)};
  std::vector<int32_t> out(3);
  AddBlocks(a.data(), b.data(), out.data(), 3);
  // 0x7fffff00 + 0x100 carries into the sign bit and becomes the most negative word. MacBlock
  // would clamp here instead.
  EXPECT_EQ(out, (std::vector<int32_t>{Word(-0x800000), Word(12), Word(-0x7fffff)}));
  SubtractBlocks(a.data(), b.data(), a.data(), 3);  // in place on a
  EXPECT_EQ(a, (std::vector<int32_t>{Word(0x7ffffe), Word(-2), Word(0x7fffff)}));
}

TEST(BlockOpsTest, Q23ToFloatInvertsTheScale) {
  EXPECT_EQ(Q23ToFloat(static_cast<int32_t>(0x7fffff00)), 1.0f);
  EXPECT_EQ(Q23ToFloat(0), 0.0f);
  // The divisor is 8388607, not 2^23, so -0x400000 comes out slightly beyond -0.5.
  EXPECT_FLOAT_EQ(Q23ToFloat(Word(-0x400000)), static_cast<float>(-0x400000 / 8388607.0));
}

}  // namespace
}  // namespace zq
