#include "effect/biquad.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "effect/biquad_tables.h"
#include "effect/sample_helpers.h"

namespace zq {
namespace {

constexpr int32_t Word(int32_t value24) { return static_cast<int32_t>(static_cast<uint32_t>(value24) << 8); }

std::vector<int32_t> RandomBlock(size_t n, int32_t amplitude24, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> value(-amplitude24, amplitude24);
  std::vector<int32_t> block(n);
  for (auto& w : block) w = Word(value(random));
  return block;
}

struct BoundBiquad {
  BiquadCoeffs coeffs{};
  Biquad biquad{};
  explicit BoundBiquad(const BiquadDesign& coefficients) {
    BindBiquad(biquad, coeffs);
    ConvertBiquad(coefficients, coeffs);
  }
};

TEST(ConvertBiquadTest, NormalisesEachGroupByAPowerOfTwo) {
  struct Case {
    BiquadDesign in;
    int32_t sb, sa;
    float word0Value, word5Value;
  } cases[] = {
      {{{1, 0, 0, 0, 0}}, 0, 23, 1.0f, 0.0f},               // pass-through: an all-zero feedback group
      {{{0.1f, 0, 0, 0.3f, 0}}, 3, 1, 0.8f, -0.6f},         // small groups scaled up
      {{{6.0f, 0, 0, -1.98520005f, 0.985300004f}}, -3, -1, 0.75f, 1.98520005f / 2},  // large groups down
      {{{0, 0, 0, 0, 0}}, 23, 23, 0.0f, 0.0f},              // all zeros: 23 up, zero words
      {{{1e30f, 0, 0, 0, 0}}, -23, 23, 1.0f, 0.0f},         // huge: at most 23 down (word clamps)
      {{{0, 7, 1000, 1, 0}}, -10, 0, 0.0f, -1.0f},          // an undesigned type 7 read as coefficients
  };
  for (const Case& c : cases) {
    BiquadCoeffs coeffs{};
    coeffs.Words[1] = 0x1234;
    coeffs.Words[7] = 5;  // a pending reset request
    ConvertBiquad(c.in, coeffs);
    EXPECT_EQ(coeffs.Words[6], c.sb) << c.in.Values[0];
    EXPECT_EQ(BiquadFeedbackShift(coeffs), c.sa) << c.in.Values[0];
    EXPECT_EQ(coeffs.Words[0], FloatToQ23(c.word0Value)) << c.in.Values[0];
    EXPECT_EQ(coeffs.Words[5], FloatToQ23(c.word5Value)) << c.in.Values[0];
    EXPECT_EQ(coeffs.ScaleB, std::ldexp(1.0f, -c.sb));
    EXPECT_EQ(coeffs.ScaleA, std::ldexp(1.0f, -c.sa));
    EXPECT_EQ(coeffs.Words[1], 0x1234) << "word 1 is not the converter's";
    EXPECT_EQ(BiquadResetRequest(coeffs), 5) << "the reset request survives";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(coeffs.Design.Values[i], c.in.Values[i]);
  }
}

TEST(ConvertBiquadTest, PlacesTheCoefficientsInTheDspOrder) {
  BiquadCoeffs coeffs{};
  ConvertBiquad({{0.75f, 0.25f, -0.125f, 0.75f, -0.375f}}, coeffs);  // both groups already in (0.5, 1]
  EXPECT_EQ(coeffs.Words[0], FloatToQ23(0.75f));
  EXPECT_EQ(coeffs.Words[3], FloatToQ23(0.25f));
  EXPECT_EQ(coeffs.Words[2], FloatToQ23(-0.125f));
  EXPECT_EQ(coeffs.Words[5], FloatToQ23(-0.75f));
  EXPECT_EQ(coeffs.Words[4], FloatToQ23(0.375f));
  EXPECT_EQ(coeffs.Words[6], 0);
  EXPECT_EQ(BiquadFeedbackShift(coeffs), 0);
}

TEST(BindBiquadTest, SetsPassThroughAndKeepsTheResetHalf) {
  BiquadCoeffs coeffs{};
  for (auto& w : coeffs.Words) w = 0x55555555;
  Biquad biquad{};
  BindBiquad(biquad, coeffs);
  EXPECT_EQ(biquad.Coeffs, &coeffs);
  EXPECT_EQ(coeffs.Words[0], static_cast<int32_t>(0x7fffff00));
  for (int w : {2, 3, 4, 5, 6}) EXPECT_EQ(coeffs.Words[w], 0) << w;
  EXPECT_EQ(BiquadFeedbackShift(coeffs), 0);
  EXPECT_EQ(BiquadResetRequest(coeffs), 0x5555);
}

// Pass-through is b0 = 1 - 2^-23 with a truncated output: positive samples come out
// one step lower, negative ones unchanged. A freshly bound biquad behaves the same.
TEST(ProcessBiquadTest, PassThroughTruncatesPositiveSamplesOneStep) {
  const std::vector<int32_t> in = {Word(1000), Word(-1000), Word(0x7fffff), Word(-0x800000), 0, Word(1)};
  // -2^23 x (1 - 2^-23) is exactly -2^23 + 1, so the most negative value moves too.
  const std::vector<int32_t> expected = {Word(999), Word(-1000), Word(0x7ffffe), Word(-0x7fffff), 0, 0};
  BiquadDesign pass{{0, kBiquadPassThrough, 0, 0, 0}};
  DesignBiquad(pass, 48000);
  BoundBiquad designed(pass);
  std::vector<int32_t> out(in.size());
  ProcessBiquad(designed.biquad, in.data(), out.data(), static_cast<int32_t>(in.size()));
  EXPECT_EQ(out, expected);

  BiquadCoeffs coeffs{};
  Biquad fresh{};
  BindBiquad(fresh, coeffs);
  ProcessBiquad(fresh, in.data(), out.data(), static_cast<int32_t>(in.size()));
  EXPECT_EQ(out, expected);
}

TEST(ProcessBiquadTest, ZeroLowPassOutputsZeros) {
  BiquadDesign record{{0, kBiquadLowPass, 0, 0.7f, 0}};
  DesignBiquad(record, 48000);
  BoundBiquad zero(record);
  auto block = RandomBlock(64, 0x7fffff, 1);
  ProcessBiquad(zero.biquad, block.data(), block.data(), 64);
  EXPECT_EQ(block, std::vector<int32_t>(64, 0));
}

// A double-precision direct-form-I filter with the very coefficients the words hold.
// The fixed-point recursion keeps 47 bits and floors its output to 24, so it follows
// this to within one output step, plus the bias of the group shifts (a shift right by
// s floors away up to 2^(s-24) of a step per sample), amplified by the recursion's
// gain sum |h| of 1/A(z).
std::vector<double> Reference(const BiquadCoeffs& c, const std::vector<int32_t>& in) {
  const double sb = std::ldexp(1.0, -23 - c.Words[6]);
  const double sa = std::ldexp(1.0, -23 - BiquadFeedbackShift(c));
  const double b0 = (c.Words[0] >> 8) * sb, b1 = (c.Words[3] >> 8) * sb, b2 = (c.Words[2] >> 8) * sb;
  const double a1 = -(c.Words[5] >> 8) * sa, a2 = -(c.Words[4] >> 8) * sa;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  std::vector<double> out;
  for (int32_t word : in) {
    const double x = word >> 8;
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    out.push_back(y);
    x2 = x1, x1 = x, y2 = y1, y1 = y;
  }
  return out;
}

double FeedbackGainSum(const BiquadCoeffs& c) {
  const double sa = std::ldexp(1.0, -23 - BiquadFeedbackShift(c));
  const double a1 = -(c.Words[5] >> 8) * sa, a2 = -(c.Words[4] >> 8) * sa;
  double y1 = 0, y2 = 0, sum = 0;
  for (int i = 0; i < 200000; ++i) {
    const double y = (i == 0 ? 1.0 : 0.0) - a1 * y1 - a2 * y2;
    sum += std::fabs(y);
    y2 = y1, y1 = y;
  }
  return sum;
}

}  // namespace

// Named here (not in the anonymous namespace) so that gtest finds it for BiquadDesign.
void PrintTo(const BiquadDesign& d, std::ostream* os) {
  *os << d.Values[0] << " " << d.Values[1] << " " << d.Values[2] << " " << d.Values[3] << " " << d.Values[4];
}

namespace {

class ProcessBiquadDesignTest : public ::testing::TestWithParam<BiquadDesign> {};

TEST_P(ProcessBiquadDesignTest, FollowsTheExactRecursionWithinTruncation) {
  BiquadDesign record = GetParam();
  DesignBiquad(record, 48000);
  BoundBiquad filter(record);
  const auto in = RandomBlock(4000, 0x1fffff, 7);  // -12 dB: no output overflow
  std::vector<int32_t> out(in.size());
  ProcessBiquad(filter.biquad, in.data(), out.data(), static_cast<int32_t>(in.size()));
  const auto expected = Reference(filter.coeffs, in);

  const int32_t sb = std::max(filter.coeffs.Words[6], 0);
  const int32_t sa = std::max<int32_t>(BiquadFeedbackShift(filter.coeffs), 0);
  const double gain = FeedbackGainSum(filter.coeffs);
  const double shiftBias = (std::ldexp(1.0, sb) + std::ldexp(1.0, sa) + 2) * std::ldexp(1.0, -24) * gain;
  double worst = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const double error = (out[i] >> 8) - expected[i];
    ASSERT_TRUE(error <= 1e-6 * gain && error > -1.0 - shiftBias)
        << "sample " << i << " error " << error << " allowed " << -1.0 - shiftBias;
    worst = std::min(worst, error);
  }
  EXPECT_LT(worst, -0.5) << "truncation should show somewhere";
}

INSTANTIATE_TEST_SUITE_P(
    Designs, ProcessBiquadDesignTest,
    ::testing::Values(kFixedBiquadDesigns[0], kFixedBiquadDesigns[1], kFixedBiquadDesigns[4],
                      BiquadDesign{{0, kBiquadPeaking, 1000, 2, 9}}, BiquadDesign{{0, kBiquadHighShelf, 1000, 1, -6}},
                      BiquadDesign{{0, kBiquadLowShelf, 200, 1, 6}}, BiquadDesign{{0, kBiquadHighPass, 5000, 0.6f, 0}},
                      BiquadDesign{{0.05f, 0.1f, 0.05f, -0.4f, 0.1f}},     // small groups: sb, sa > 0
                      BiquadDesign{{1.9f, -1.5f, 0.3f, -0.2f, 0.05f}}));  // feed-forward above 1: sb < 0

TEST(ProcessBiquadTest, BlockSplitsAndInPlaceGiveTheSameSamples) {
  BiquadDesign record{{0, kBiquadPeaking, 300, 1.5f, 8}};
  DesignBiquad(record, 48000);
  const auto in = RandomBlock(300, 0x3fffff, 3);

  BoundBiquad whole(record);
  std::vector<int32_t> expected(in.size());
  ProcessBiquad(whole.biquad, in.data(), expected.data(), 300);

  for (int32_t chunk : {1, 2, 7, 64, 299}) {
    BoundBiquad split(record);
    std::vector<int32_t> buffer = in;  // in place, in chunks
    for (int32_t start = 0; start < 300; start += chunk) {
      const int32_t n = std::min(chunk, 300 - start);
      ProcessBiquad(split.biquad, buffer.data() + start, buffer.data() + start, n);
    }
    EXPECT_EQ(buffer, expected) << "chunks of " << chunk;
  }
}

// Above 24 bits the DSP keeps bits 24..47 of its accumulator: the output wraps, as the
// sums of the chain do (the chain's 12 dB headroom keeps its biquads below that).
TEST(ProcessBiquadTest, OutputBeyondTwentyFourBitsWraps) {
  BoundBiquad gainOfFour(BiquadDesign{{4.0f, 0, 0, 0, 0}});
  ASSERT_EQ(gainOfFour.coeffs.Words[6], -2);
  std::vector<int32_t> block = {Word(0x100000), Word(0x300000)};  // 0.125 and 0.375
  ProcessBiquad(gainOfFour.biquad, block.data(), block.data(), 2);
  EXPECT_EQ(block[0], Word(0x3fffff));  // 0.5 x (1 - 2^-23), truncated
  EXPECT_EQ(block[1], Word(0xbffffe - 0x1000000)) << "1.5 wraps to -0.5";
}

// A block received from a tool may carry any word as the feed-forward shift (word 6)
// and any 16 bits as the feedback shift: counts beyond the accumulator saturate at 63
// places, so the even feed-forward sum shifts out to 0 either way, the most negative
// word included.
TEST(ProcessBiquadTest, ShiftWordsOfAnySizeStayDefined) {
  for (int32_t sb : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1, -64, 64,
                     std::numeric_limits<int32_t>::max()}) {
    BiquadCoeffs coeffs{};
    Biquad biquad{};
    BindBiquad(biquad, coeffs);
    coeffs.Words[6] = sb;
    coeffs.Words[7] = static_cast<int32_t>(0x80000000u);  // sa = -32768
    std::vector<int32_t> block = {Word(0x400000), Word(0x123456), Word(0x7fffff)};
    ProcessBiquad(biquad, block.data(), block.data(), 3);
    EXPECT_EQ(block, std::vector<int32_t>(3, 0)) << "sb " << sb;
  }
}

TEST(ProcessBiquadTest, ResetRequestClearsTheStateOnce) {
  BiquadDesign record{{0, kBiquadLowPass, 500, 0.7f, 0}};
  DesignBiquad(record, 48000);
  BoundBiquad used(record);
  auto noise = RandomBlock(100, 0x3fffff, 4);
  ProcessBiquad(used.biquad, noise.data(), noise.data(), 100);
  SetBiquadResetRequest(used.coeffs, 1);
  ProcessBiquad(used.biquad, nullptr, nullptr, 0);  // a request is honoured even for n = 0
  EXPECT_EQ(BiquadResetRequest(used.coeffs), 0);
  for (int32_t w : used.biquad.State) EXPECT_EQ(w, 0);

  BoundBiquad fresh(record);
  const auto in = RandomBlock(50, 0x3fffff, 5);
  std::vector<int32_t> a(50), b(50);
  ProcessBiquad(used.biquad, in.data(), a.data(), 50);
  ProcessBiquad(fresh.biquad, in.data(), b.data(), 50);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace zq
