/*
 * Tests the fixed-point FIR from binding through loading taps to filtering. BindFir ties a Fir and
 * its FirCoeffs to caller-owned tap and history arrays, LoadFirTaps rewrites the taps through the
 * coefficients alone, and ProcessFir carries the last length - 1 inputs from block to block in the
 * history. The main test compares that block-wise, in-place path with a plain convolution over the
 * whole stream and expects identical words. Guard words behind the arrays reveal writes past their
 * ends.
 */
#include "effect/fir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <random>
#include <vector>

#include "effect/sample_helpers.h"

namespace zq {
namespace {

// Puts a 24-bit sample into the upper bits of a 32-bit word, the low 8 bits being zero: Word(-200)
// is 0xffff3800. The shift is done unsigned so that negative values need no signed left shift.
constexpr int32_t Word(int32_t value24) { return static_cast<int32_t>(static_cast<uint32_t>(value24) << 8); }
constexpr int32_t kGuard = 0x0badf00d;

// Both arrays are one word longer than the filter, and that last word stays kGuard unless
// something overruns. The records keep pointers into the vectors, so a copy of this struct would
// still work on the arrays of the original.
struct FirUnderTest {
  std::vector<int32_t> taps, history;
  FirCoeffs coeffs{};
  Fir fir{};
  explicit FirUnderTest(int32_t length) : taps(length + 1, kGuard), history(length + 1, kGuard) {
    BindFir(fir, coeffs, taps.data(), length, history.data());
    ResetFir(fir);  // the record's history starts zeroed
  }
};

TEST(BindFirTest, IsAOneSampleDelayAtUnity) {
  FirUnderTest f(8);
  EXPECT_EQ(f.coeffs.Length, 8);
  EXPECT_EQ(f.coeffs.Shift, 0);
  // Taps are stored in swapped pairs, so word 0 is h[1] and word 1 is h[0]; unity in word 0 is
  // therefore a delay of one sample.
  EXPECT_EQ(f.taps[0], static_cast<int32_t>(0x7fffff00));
  for (int k = 1; k < 8; ++k) EXPECT_EQ(f.taps[k], 0);
  EXPECT_EQ(f.taps[8], kGuard);
  ResetFir(f.fir);
  std::vector<int32_t> in = {Word(100), Word(-200), Word(300), Word(400)}, work(16), out(4);
  ProcessFir(f.fir, in.data(), out.data(), 4, work.data());
  // h[1] = 1 - 2^-23, rounded: the input one sample later.
  EXPECT_EQ(out, (std::vector<int32_t>{0, Word(100), Word(-200), Word(300)}));
}

TEST(LoadFirTapsTest, SwapsPairsAndNormalisesByPowersOfTwo) {
  FirUnderTest f(8);
  const float table[8] = {0.1f, 2.5f, -0.3f, 0.4f, 0.5f, -0.6f, 0.7f, -0.8f};
  LoadFirTaps(table, 8, f.coeffs);
  EXPECT_EQ(f.coeffs.Shift, 2);  // 2.5 -> 1.25 -> 0.625
  EXPECT_EQ(f.coeffs.Length, 8);
  // The pair {0.1, 2.5} is stored as 2.5 / 4 = 0.625, then 0.1 / 4 = 0.025.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(f.taps[2 * k], FloatToQ23(table[2 * k + 1] / 4)) << k;
    EXPECT_EQ(f.taps[2 * k + 1], FloatToQ23(table[2 * k] / 4)) << k;
  }
  EXPECT_EQ(f.taps[8], kGuard);

  const float exactlyOne[4] = {1.0f, -1.0f, 0.5f, 0.25f};  // magnitude 1.0 needs no halving
  LoadFirTaps(exactlyOne, 4, f.coeffs);
  EXPECT_EQ(f.coeffs.Shift, 0);
  EXPECT_EQ(f.coeffs.Length, 4);
}

TEST(LoadFirTapsTest, OddCountReadsTheMissingEntryAsZeroAndStaysInTheArray) {
  FirUnderTest f(5);
  const float table[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.9f /* beyond the count */};
  LoadFirTaps(table, 5, f.coeffs);
  EXPECT_EQ(f.coeffs.Length, 5);
  // Nor is it the 0.9 behind the count, which must not be read.
  EXPECT_EQ(f.taps[4], 0);  // h[5] does not exist
  EXPECT_EQ(f.taps[5], kGuard) << "h[4]'s word would lie outside the five-word array";
}

TEST(LoadFirTapsTest, CountIsCappedAndInfinityDoesNotHang) {
  std::vector<float> big(600, 0.25f);
  std::vector<int32_t> taps(600, kGuard);
  FirCoeffs coeffs{};
  Fir fir{};
  // Bound with length 4, but the load below replaces the length. No history is needed, as this
  // test neither resets nor filters.
  BindFir(fir, coeffs, taps.data(), 4, nullptr);
  LoadFirTaps(big.data(), 600, coeffs);
  EXPECT_EQ(coeffs.Length, kMaxFirTableEntries);
  EXPECT_EQ(taps[kMaxFirTableEntries], kGuard);

  // Halving infinity never brings it down to 1.0, so the search for the largest magnitude has to
  // pass over it. Because of the pair swap it ends up in word 1.
  const float withInfinity[4] = {INFINITY, 3.0f, 0.5f, 0.5f};
  LoadFirTaps(withInfinity, 4, coeffs);
  EXPECT_EQ(coeffs.Shift, 2);  // from the finite 3.0
  EXPECT_EQ(taps[1], static_cast<int32_t>(0x7fffff00)) << "the infinity clamps";
}

// Naive convolution with the natural-order taps, as the DSP defines it: Q46 sum over
// the first 4 floor(N/4) taps, << (shift + 1), Round24.
std::vector<int32_t> Reference(const std::vector<float>& table, const std::vector<int32_t>& in) {
  const int32_t n = static_cast<int32_t>(table.size());
  float largest = 0, scale = 1;
  int32_t shift = 0;
  for (float v : table) largest = std::max(largest, std::fabs(v));
  while (largest > 1.0f) largest *= 0.5f, scale *= 0.5f, ++shift;
  std::vector<int64_t> h(n);
  for (int32_t k = 0; k < n; ++k) h[k] = FloatToQ23(table[k] * scale) >> 8;
  std::vector<int32_t> out;
  for (size_t i = 0; i < in.size(); ++i) {
    int64_t acc = 0;
    // Stopping at k = i treats samples before the stream as zero, like the cleared history.
    // Lengths that are not a multiple of 4 lose their last taps: 7 uses 4 and 127 uses 124.
    for (int32_t k = 0; k < 4 * (n / 4) && k <= static_cast<int32_t>(i); ++k) acc += h[k] * (in[i - k] >> 8);
    // Two Q23 factors give Q46, and doubling puts the sample at bit 24. With shift 0, 100 x
    // 8388607 x 2 is 100 x 2^24 - 200, which rounds back to 100. Each halving of the taps is
    // undone by one more doubling.
    out.push_back(Word(Round24(acc * (int64_t{2} << shift))));
  }
  return out;
}

struct FirCase {
  int32_t length;
  float scale;  // applied to random taps in -1 .. 1
  std::vector<int32_t> blocks;
};
void PrintTo(const FirCase& c, std::ostream* os) {
  *os << c.length << " taps x" << c.scale << ", " << c.blocks.size() << " blocks";
}

class ProcessFirTest : public ::testing::TestWithParam<FirCase> {};

TEST_P(ProcessFirTest, EqualsTheNaiveConvolutionInAnyBlocking) {
  const FirCase& c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.length));
  std::uniform_real_distribution<float> tap(-1, 1);
  std::uniform_int_distribution<int32_t> sample(-0x7fffff, 0x7fffff);
  std::vector<float> table(c.length);
  // Dividing by the length keeps the sum of the magnitudes within 4 x scale. For 128 taps each is
  // at most 0.03125; a scale of 40 raises that limit to 1.25, which calls for a shift of 1.
  for (auto& v : table) v = tap(random) * c.scale * 4 / static_cast<float>(c.length);
  int32_t total = 0;
  for (int32_t n : c.blocks) total += n;
  std::vector<int32_t> in(total);
  for (auto& w : in) w = Word(sample(random)) | 0x5a;  // low bits set: must be ignored

  FirUnderTest f(c.length);
  LoadFirTaps(table.data(), c.length, f.coeffs);
  std::vector<int32_t> buffer = in;
  // Room for the history and the largest block, then a guard: 127 + 512 + 1 words for 128 taps.
  std::vector<int32_t> work(c.length - 1 + 512 + 1, kGuard);
  int32_t start = 0;
  // Blocks shorter than the history matter here, because part of the older history must then
  // survive the update.
  for (int32_t n : c.blocks) {  // in place, block by block
    ProcessFir(f.fir, buffer.data() + start, buffer.data() + start, n, work.data());
    EXPECT_EQ(work.back(), kGuard);
    start += n;
  }
  EXPECT_EQ(buffer, Reference(table, in));
  EXPECT_EQ(f.history[c.length], kGuard);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessFirTest,
                         ::testing::Values(FirCase{128, 1, {512}}, FirCase{128, 1, {1, 2, 3, 100, 127, 128, 151}},
                                           FirCase{4, 1, {1, 9, 10, 11}}, FirCase{5, 1, {16, 23}},
                                           FirCase{7, 1, {8, 3}}, FirCase{9, 1, {33}},
                                           FirCase{128, 40, {200, 312}},   // taps above 1.0: shift 1
                                           FirCase{127, 1, {64, 64, 1}}));

TEST(ProcessFirTest, ShorterThanFourTapsLeavesEverythingAlone) {
  FirUnderTest f(3);
  f.history = {1, 2, kGuard, kGuard};
  // Assigning to the vector may move its storage, so the pointer is set again.
  f.fir.History = f.history.data();
  std::vector<int32_t> in = {Word(5), Word(6)}, out = {kGuard, kGuard}, work(8, 0);
  ProcessFir(f.fir, in.data(), out.data(), 2, work.data());
  EXPECT_EQ(out, (std::vector<int32_t>{kGuard, kGuard}));
  EXPECT_EQ(f.history[0], 1);
  EXPECT_EQ(f.history[1], 2);
}

TEST(ResetFirTest, ClearsTheHistoryOnly) {
  FirUnderTest f(8);
  std::vector<int32_t> in(16, Word(1000)), work(32);
  ProcessFir(f.fir, in.data(), in.data(), 16, work.data());
  ResetFir(f.fir);
  // Only length - 1 = 7 words are history, so the eighth is already out of bounds for the reset.
  for (int j = 0; j < 7; ++j) EXPECT_EQ(f.history[j], 0);
  EXPECT_EQ(f.history[7], kGuard);
  EXPECT_EQ(f.taps[0], static_cast<int32_t>(0x7fffff00));
}

}  // namespace
}  // namespace zq
