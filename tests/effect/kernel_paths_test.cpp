// Every vector path gives the portable kernels' words bit for bit: over block sizes that
// hit every unroll remainder, split sequences (state carried between calls), extreme
// inputs and every shift. Paths the processor lacks are skipped.
#include "effect/effect_kernels.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <random>
#include <iterator>
#include <utility>
#include <vector>

#include "effect/block_ops.h"
#include "effect/limiter_pair.h"
#include "effect/sample_helpers.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

// The sizes lie on either side of 8, 16 and 32 and end with two long blocks. Called once each in
// this order they consume 1197 samples, the length that SequenceLength returns.
constexpr int32_t kBlockSizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 63, 480, 512};
// Put into output buffers and spare elements before a call, so that an element still holding it
// afterwards shows that the kernel left it alone.
constexpr int32_t kGuard = 0x0badf00d;

// The same patterns serve as samples, filter taps and biquad coefficients. Only kRandomWords can
// set bits in the low byte of a word; the other patterns keep it zero, like 24-bit samples held in
// the upper three bytes.
enum class Signal { kRandom, kFullScale, kMostNegative, kAlternating, kRandomWords };

const char* SignalName(Signal s) {
  switch (s) {
    case Signal::kRandom: return "random";
    case Signal::kFullScale: return "full scale";
    case Signal::kMostNegative: return "most negative word";
    case Signal::kAlternating: return "alternating full scale";
    case Signal::kRandomWords: return "random words, low bits set";
  }
  return "?";
}
constexpr Signal kSignals[] = {Signal::kRandom, Signal::kFullScale, Signal::kMostNegative, Signal::kAlternating,
                               Signal::kRandomWords};

// The words depend on the arguments alone, because mt19937 gives a fixed sequence for a seed.
// Tests rely on this when they build the same data twice, once for the reference and once for the
// path under test.
std::vector<int32_t> MakeSignal(Signal kind, size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int32_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case Signal::kRandom: v[i] = static_cast<int32_t>(random() & 0xffffff00u); break;
      case Signal::kFullScale: v[i] = 0x7fffff00; break;
      case Signal::kMostNegative: v[i] = INT32_MIN; break;
      case Signal::kAlternating: v[i] = i % 2 ? INT32_MIN : 0x7fffff00; break;
      case Signal::kRandomWords: v[i] = static_cast<int32_t>(random()); break;
    }
  }
  return v;
}

// The total of the split sequence: every block size once, state carried through.
int32_t SequenceLength() {
  int32_t total = 0;
  for (int32_t n : kBlockSizes) total += n;
  return total;
}

// Runs each test once per vector path. A skip raised in SetUp keeps the test body from running, so
// no body calls a vector kernel the processor cannot execute.
class KernelPathTest : public ::testing::TestWithParam<KernelPath> {
 protected:
  void SetUp() override {
    if (!KernelPathAvailable(GetParam())) GTEST_SKIP() << KernelPathName(GetParam()) << " not offered by this processor";
  }
  const EffectKernels& fast() const { return KernelsOf(GetParam()); }
  const EffectKernels& reference() const { return KernelsOf(KernelPath::kPortable); }
};

TEST_P(KernelPathTest, BlockOperationsEqualThePortableOnes) {
  // Zero (and a word whose value is zero), the edges of the gains the clamp cannot reach
  // (values -2^21 + 1 .. 2^21, unity either way; -2^21 clamps the most negative sample)
  // and one step beyond them, and gains that clamp.
  const int32_t gains[] = {0,           0xff,        kUnityGain,  kUnityGain | 0xff, kUnityGain + 0x100, -kUnityGain,
                           -kUnityGain + 0x100,      -kUnityGain - 0x100, -1,          0x1fffffc0, 0x7fffffff,
                           INT32_MIN,   0x169fbe80,  0x1234567};
  for (Signal kind : kSignals) {
    const auto a = MakeSignal(kind, 530, 1), b = MakeSignal(Signal::kRandomWords, 530, 2);
    for (int32_t n : kBlockSizes) {
      for (int32_t gain : gains) {
        std::vector<int32_t> expected(n + 1, kGuard), actual(n + 1, kGuard);
        reference().scaleBlock(a.data(), expected.data(), n, gain);
        fast().scaleBlock(a.data(), actual.data(), n, gain);
        ASSERT_EQ(actual, expected) << "scale, " << SignalName(kind) << ", n " << n << ", gain " << gain;
      }
      std::vector<int32_t> expected(n + 1, kGuard), actual(n + 1, kGuard);
      reference().addBlocks(a.data(), b.data(), expected.data(), n);
      fast().addBlocks(a.data(), b.data(), actual.data(), n);
      ASSERT_EQ(actual, expected) << "add, " << SignalName(kind) << ", n " << n;
      reference().subtractBlocks(a.data(), b.data(), expected.data(), n);
      fast().subtractBlocks(a.data(), b.data(), actual.data(), n);
      ASSERT_EQ(actual, expected) << "subtract, " << SignalName(kind) << ", n " << n;
    }
  }
  // In place on either operand.
  auto x = MakeSignal(Signal::kRandomWords, 100, 3), y = x, z = MakeSignal(Signal::kRandomWords, 100, 4);
  reference().addBlocks(z.data(), x.data(), x.data(), 100);
  fast().addBlocks(z.data(), y.data(), y.data(), 100);
  EXPECT_EQ(y, x);
  reference().scaleBlock(x.data(), x.data(), 100, 0x1234567);
  fast().scaleBlock(y.data(), y.data(), 100, 0x1234567);
  EXPECT_EQ(y, x);
}

// One FIR record with its own taps, history and work area.
struct FirRecord {
  // The history has one element more than the tap count and the work area has room for the taps, a
  // block of 512 and one guard element. A test that passes longer blocks has to enlarge the work
  // area.
  std::vector<int32_t> taps, history, work;
  FirCoeffs coeffs{};
  Fir fir{};
  FirRecord(int32_t length, const std::vector<int32_t>& tapWords, int32_t shift, unsigned seed)
      : taps(tapWords), history(length + 1, kGuard), work(length + 512 + 1, kGuard) {
    // Binding hands over pointers into this record, so it comes first; taps, shift and history are
    // written afterwards and replace whatever binding left there. Two records built from the same
    // arguments start out identical, which the comparisons between reference and vector path
    // depend on.
    BindFir(fir, coeffs, taps.data(), length, history.data());
    taps = tapWords;
    coeffs.Shift = shift;
    std::mt19937 random(seed);
    // Fills length - 1 elements, the number of past samples a filter of that length needs. For 128
    // taps these are elements 0 to 126, and the random words make the very first outputs depend on
    // the history.
    for (int32_t j = 0; j + 1 < length; ++j) history[j] = static_cast<int32_t>(random());  // any old words
  }
};

TEST_P(KernelPathTest, FirEqualsThePortableOneForEveryLengthShiftAndBlocking) {
  struct Case {
    int32_t length;
    int32_t shift;
    Signal taps;
    Signal input;
  };
  std::vector<Case> cases;
  for (int32_t shift : {0, 1, 2, 7, 22, 30, 39, 46, 62, 63, 64, 100}) cases.push_back({128, shift, Signal::kRandomWords, Signal::kRandom});
  // Beyond the 512-tap table the vector kernels cannot stage the taps and hand the set
  // to the portable kernel (a shift of -1, which LoadFirTaps never makes, likewise).
  // 33 to 131 taps: the AVX2 path's polyphase kernel takes tap counts in multiples of 8
  // from 32 to 128 (40: an odd half of a quarter filter; 131: history beyond the taps).
  for (int32_t length : {4, 5, 8, 12, 16, 17, 33, 40, 64, 96, 127, 129, 131, 132, 512, 516, 600, 1024}) {
    cases.push_back({length, 0, Signal::kRandom, Signal::kRandom});
  }
  cases.push_back({128, -1, Signal::kRandomWords, Signal::kRandom});
  for (Signal taps : kSignals) {
    for (Signal input : kSignals) cases.push_back({128, 0, taps, input});
  }
  // The block-size table, then the sizes below 8 it leaves out: the AVX2 path has a
  // short-call kernel for each size below 8, and the tap counts above reach the ends of
  // their taps and histories in different chunks of it. From 64 on the polyphase
  // kernel takes whole multiples of 32 outputs in passes of 128 (a last pass of 64 or 32:
  // 64, 160; 480 ends in one of 96) and leaves the rest to the direct one (72, 100).
  std::vector<int32_t> sizes(std::begin(kBlockSizes), std::end(kBlockSizes));
  sizes.insert(sizes.end(), {4, 5, 6, 64, 72, 100, 160});
  int32_t total = 0;
  for (int32_t n : sizes) total += n;
  for (const Case& c : cases) {
    const auto tapWords = MakeSignal(c.taps, c.length, 11);
    const auto input = MakeSignal(c.input, total, 12);
    FirRecord expected(c.length, tapWords, c.shift, 13), actual(c.length, tapWords, c.shift, 13);
    std::vector<int32_t> out(total), reference(input);
    int32_t start = 0;
    for (int32_t n : sizes) {
      ProcessFir(expected.fir, reference.data() + start, reference.data() + start, n, expected.work.data());
      fast().processFir(actual.fir, input.data() + start, out.data() + start, n, actual.work.data());
      start += n;
      ASSERT_EQ(actual.history, expected.history) << c.length << " taps, shift " << c.shift << ", after n " << n;
    }
    EXPECT_EQ(out, reference) << c.length << " taps, shift " << c.shift << ", taps " << SignalName(c.taps)
                              << ", input " << SignalName(c.input);
    EXPECT_EQ(actual.work.back(), kGuard) << "nothing written beyond the work area";
  }
}

TEST_P(KernelPathTest, FirInPlaceAndShorterThanFourTaps) {
  const auto tapWords = MakeSignal(Signal::kRandom, 128, 21);
  FirRecord expected(128, tapWords, 0, 22), actual(128, tapWords, 0, 22);
  auto a = MakeSignal(Signal::kRandom, 480, 23), b = a;
  ProcessFir(expected.fir, a.data(), a.data(), 480, expected.work.data());
  fast().processFir(actual.fir, b.data(), b.data(), 480, actual.work.data());
  EXPECT_EQ(b, a);

  // With three taps the kernel must leave everything alone: the output is neither cleared nor
  // filled with the input, and the history does not take up the eight samples.
  FirRecord tiny(3, {1, 2, 3}, 0, 24);
  const auto before = tiny.history;
  std::vector<int32_t> untouched(8, kGuard);
  fast().processFir(tiny.fir, a.data(), untouched.data(), 8, tiny.work.data());
  EXPECT_EQ(untouched, std::vector<int32_t>(8, kGuard));
  EXPECT_EQ(tiny.history, before);
}

// `count` biquads with arbitrary coefficient and state words and the given shifts.
struct BiquadBank {
  // Each biquad points at the element of the same index in coeffs, so neither vector may be
  // resized once the constructor has run. A copied bank would still point at the coefficients of
  // the first one.
  std::vector<BiquadCoeffs> coeffs;
  std::vector<Biquad> biquads;
  std::vector<std::vector<int32_t>> buffers;
  // Lanes get different shifts so that a kernel applying one lane's count to its neighbours is
  // caught. For sb = 15 and sa = -1, five lanes receive sb 15, 16, 17, 15, 16 and sa -1, -2, -1,
  // -2, -1.
  BiquadBank(int32_t count, int32_t sb, int32_t sa, Signal coefficients, unsigned seed)
      : coeffs(count), biquads(count), buffers(count) {
    std::mt19937 random(seed);
    for (int32_t l = 0; l < count; ++l) {
      const auto words = MakeSignal(coefficients, 8, seed + l);
      // Copies as many bytes as the coefficient block holds from a signal of 8 words, so the block
      // must not grow beyond 8 words without a longer signal. Words 6 and 7 are replaced just
      // below.
      std::memcpy(coeffs[l].Words, words.data(), sizeof coeffs[l].Words);
      coeffs[l].Words[6] = sb + l % 3;  // neighbouring lanes with other counts
      // The upper half holds the shift sa and the lower half the reset request. The narrowing to
      // 16 bits keeps the sign in the upper half only: for lane 1 and sa = -1 the shift is -2 and
      // the word becomes 0xfffe0001.
      coeffs[l].Words[7] = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(sa - l % 2)) << 16) |
                                                (l == 1 ? 1u : 0u));  // lane 1 asks for a reset
      biquads[l].Coeffs = &coeffs[l];
      for (int32_t& w : biquads[l].State) w = static_cast<int32_t>(random());
    }
  }
};

TEST_P(KernelPathTest, BiquadLanesEqualProcessBiquadForEveryShiftAndBlocking) {
  struct Case {
    int32_t count;
    int32_t sb, sa;
    Signal coefficients, input;
  };
  std::vector<Case> cases;
  // Lane counts below, at and just above 4 and 8 cover full groups of lanes as well as the
  // leftovers.
  for (int32_t count : {1, 2, 3, 4, 5, 8, 9}) cases.push_back({count, 15, -1, Signal::kRandomWords, Signal::kRandom});
  const int32_t shifts[] = {-100, -64, -63, -40, -23, -2, 0, 1, 22, 23, 40, 62, 63, 64, 1000};
  for (int32_t sb : shifts) cases.push_back({8, sb, 1, Signal::kRandomWords, Signal::kRandom});
  for (int32_t sa : shifts) cases.push_back({8, 0, sa, Signal::kRandomWords, Signal::kRandomWords});
  // The largest lane offset is 2, so sb reaches INT32_MAX without overflowing, and odd lanes get
  // sa = -32768, the lowest 16-bit value.
  cases.push_back({8, INT32_MAX - 2, -32767, Signal::kRandomWords, Signal::kRandom});
  // Subtracting 1 from -32768 wraps in the 16-bit field, so the odd lanes run with sa = 32767 next
  // to even lanes with the most negative count.
  cases.push_back({8, INT32_MIN, -32768, Signal::kRandomWords, Signal::kRandom});  // lane 0: the most negative words
  for (Signal coefficients : kSignals) {
    for (Signal input : kSignals) cases.push_back({5, -1, -1, coefficients, input});
  }
  const int32_t total = SequenceLength();
  for (const Case& c : cases) {
    // Each bank has coefficient blocks of its own because taking a reset request changes the
    // block. With a shared block the path that runs first would consume the request of lane 1 and
    // the other would never see it.
    BiquadBank expected(c.count, c.sb, c.sa, c.coefficients, 31), actual(c.count, c.sb, c.sa, c.coefficients, 31);
    std::vector<std::vector<int32_t>> inputs(c.count), outputs(c.count, std::vector<int32_t>(total + 1, kGuard));
    for (int32_t l = 0; l < c.count; ++l) inputs[l] = MakeSignal(c.input, total, 40 + l);
    auto references = inputs;
    int32_t start = 0;
    for (int32_t n : kBlockSizes) {
      // Rebuilt for each block since the lane pointers move on by the samples already done. The
      // biquads stay the same, which carries their state over the boundary.
      std::vector<BiquadLane> lanes(c.count);
      for (int32_t l = 0; l < c.count; ++l) {
        // The reference runs lane after lane and in place, whereas the path under test gets all
        // lanes in a single call with separate outputs. Lanes must therefore not influence each
        // other.
        ProcessBiquad(expected.biquads[l], references[l].data() + start, references[l].data() + start, n);
        lanes[l] = {&actual.biquads[l], inputs[l].data() + start, outputs[l].data() + start};
      }
      fast().processBiquads(lanes.data(), c.count, n);
      start += n;
    }
    for (int32_t l = 0; l < c.count; ++l) {
      outputs[l].pop_back();
      ASSERT_EQ(outputs[l], references[l]) << c.count << " lanes, sb " << c.sb << ", sa " << c.sa << ", lane " << l
                                           << ", " << SignalName(c.coefficients) << " coefficients, "
                                           << SignalName(c.input) << " input";
      // The outputs may agree while the state does not, for example after the very last sample, so
      // the six state words are compared as well.
      for (int w = 0; w < 6; ++w) ASSERT_EQ(actual.biquads[l].State[w], expected.biquads[l].State[w]) << l << ":" << w;
      ASSERT_EQ(actual.coeffs[l].Words[7], expected.coeffs[l].Words[7]) << "reset request taken, lane " << l;
    }
  }
}

// The states start with random words, so a reset request ignored by the empty call or handled
// differently would show in the outputs of the 100 samples that follow. Reference and vector path
// get the same two calls, first 0 and then 100 samples.
TEST_P(KernelPathTest, BiquadLanesInPlaceAndEmptyBlocks) {
  BiquadBank expected(3, 2, -1, Signal::kRandomWords, 51), actual(3, 2, -1, Signal::kRandomWords, 51);
  std::vector<std::vector<int32_t>> a(3), b;
  for (int32_t l = 0; l < 3; ++l) a[l] = MakeSignal(Signal::kRandom, 100, 52 + l);
  // A deep copy: the reference writes into a and the path under test into b, each in place.
  b = a;
  std::vector<BiquadLane> lanes(3);
  for (int32_t l = 0; l < 3; ++l) lanes[l] = {&actual.biquads[l], b[l].data(), b[l].data()};
  fast().processBiquads(lanes.data(), 3, 0);  // takes the reset request, writes nothing
  for (int32_t l = 0; l < 3; ++l) ProcessBiquad(expected.biquads[l], a[l].data(), a[l].data(), 0);
  fast().processBiquads(lanes.data(), 3, 100);
  for (int32_t l = 0; l < 3; ++l) ProcessBiquad(expected.biquads[l], a[l].data(), a[l].data(), 100);
  EXPECT_EQ(b, a);
  for (int32_t l = 0; l < 3; ++l) {
    for (int w = 0; w < 6; ++w) EXPECT_EQ(actual.biquads[l].State[w], expected.biquads[l].State[w]);
  }
}

// Calls of every size from 1 to 33 frames in a row (the short-call paths and every
// remainder of the wide ones), with the coefficients changed between some of the calls
// as the audio thread does when it adopts new settings: each change must act from the
// next call on exactly as on the portable kernels, nothing of the old set kept.
TEST_P(KernelPathTest, ShortCallsAndCoefficientChangesBetweenCalls) {
  constexpr int32_t kLongest = 33;
  // 1 + 2 + ... + 33 = 561 samples, so each call continues exactly where the previous one stopped.
  constexpr int32_t kTotal = kLongest * (kLongest + 1) / 2;
  std::mt19937 random(71);
  const auto input = MakeSignal(Signal::kRandom, kTotal, 72);

  // Taps below 2^-8 keep the sums of 128 products clear of the clamp, so that every tap
  // shows in the outputs.
  const auto smallTaps = [](unsigned seed) {
    auto taps = MakeSignal(Signal::kRandom, 128, seed);
    // The shift by 8 brings the magnitude down and the mask clears the low byte again, so
    // 0x7fffff00 becomes 0x007fff00.
    for (int32_t& w : taps) w = (w >> 8) & ~0xff;
    return taps;
  };
  FirRecord expectedFir(128, smallTaps(73), 1, 74);
  FirRecord actualFir(128, expectedFir.taps, 1, 74);
  constexpr int32_t kLaneCount = 5;
  BiquadBank expected(kLaneCount, 1, 0, Signal::kRandomWords, 75), actual(kLaneCount, 1, 0, Signal::kRandomWords, 75);
  std::vector<std::vector<int32_t>> references(kLaneCount, input), outputs(kLaneCount, std::vector<int32_t>(kTotal + 1, kGuard));
  std::vector<int32_t> firReference(input), firOutput(kTotal + 1, kGuard);

  int32_t start = 0;
  for (int32_t n = 1; n <= kLongest; ++n) {
    // Changes happen before calls 3, 6, 9 and so on, and always to both records. The FIR shift
    // alternates between 1 and 0, while the lane index n % 5 goes 3, 1, 4, 2, 0 and so reaches all
    // five lanes.
    if (n % 3 == 0) {  // new taps (a new shift every other time) and one lane's new coefficient words
      const auto taps = smallTaps(80 + n);
      // Assigns the words instead of binding again. The new set has the same 128 taps, so the
      // vector keeps the storage whose address was given to BindFir.
      expectedFir.taps = taps;
      actualFir.taps = taps;
      expectedFir.coeffs.Shift = actualFir.coeffs.Shift = n % 2;
      const int32_t lane = n % kLaneCount;
      for (int32_t w = 0; w < kBiquadBlockWords; ++w) {
        // Word 7 is left out because it carries sa and the reset request; only the request is
        // changed below, through SetBiquadResetRequest. One random draw feeds both banks, which
        // keeps their coefficients equal.
        if (w == 1 || w == 7) continue;
        expected.coeffs[lane].Words[w] = actual.coeffs[lane].Words[w] = static_cast<int32_t>(random() & 0xffffff00u);
      }
      expected.coeffs[lane].Words[6] = actual.coeffs[lane].Words[6] = n % 5 - 2;  // sb
      // Calls 9, 18 and 27 ask for a reset, in lanes 4, 3 and 2. The other changes pass 0, so new
      // coefficients must also take effect on a state that keeps running.
      SetBiquadResetRequest(expected.coeffs[lane], n % 9 == 0 ? 1 : 0);
      SetBiquadResetRequest(actual.coeffs[lane], n % 9 == 0 ? 1 : 0);
    }
    ProcessFir(expectedFir.fir, firReference.data() + start, firReference.data() + start, n, expectedFir.work.data());
    fast().processFir(actualFir.fir, input.data() + start, firOutput.data() + start, n, actualFir.work.data());
    ASSERT_EQ(actualFir.history, expectedFir.history) << "FIR history after the call of " << n;
    std::vector<BiquadLane> lanes(kLaneCount);
    for (int32_t l = 0; l < kLaneCount; ++l) {
      ProcessBiquad(expected.biquads[l], references[l].data() + start, references[l].data() + start, n);
      // All lanes read the same input but write their own outputs, so differences between lanes
      // come from their coefficients and states alone.
      lanes[l] = {&actual.biquads[l], input.data() + start, outputs[l].data() + start};
    }
    fast().processBiquads(lanes.data(), kLaneCount, n);
    for (int32_t l = 0; l < kLaneCount; ++l) {
      for (int w = 0; w < 6; ++w) {
        ASSERT_EQ(actual.biquads[l].State[w], expected.biquads[l].State[w]) << "call of " << n << ", lane " << l;
      }
    }
    start += n;
  }
  // The guard is checked before it is removed, since the comparison below needs vectors of equal
  // length.
  EXPECT_EQ(firOutput.back(), kGuard);
  firOutput.pop_back();
  EXPECT_EQ(firOutput, firReference);
  for (int32_t l = 0; l < kLaneCount; ++l) {
    EXPECT_EQ(outputs[l].back(), kGuard);
    outputs[l].pop_back();
    EXPECT_EQ(outputs[l], references[l]) << "lane " << l;
  }
}

// Two dependent lane groups in one call against the reference's three steps, over calls
// of 1 to 33 frames and the usual block sizes (the second stage runs one sample behind
// the first inside the AVX-512 kernel, so every call boundary matters), with sums,
// differences, cascades in place and a copy into a buffer of its own, and shapes the
// fused kernel hands back to the composed one (more than eight sections).
TEST_P(KernelPathTest, BiquadStagesEqualTheReferenceSteps) {
  struct Shape {
    int32_t firstCount;
    std::vector<FedLane> second;  // biquad and destination filled in below
  };
  const std::vector<Shape> shapes = {
      {3, {{nullptr, 1, 2, false, nullptr}, {nullptr, 1, 2, true, nullptr}, {nullptr, 2, 1, true, nullptr},
           {nullptr, 1, -1, false, nullptr}, {nullptr, 2, -1, false, nullptr}}},  // the upmix
      {1, {{nullptr, 0, -1, false, nullptr}}},
      {2, {{nullptr, 0, -1, false, nullptr}, {nullptr, 1, 0, true, nullptr}}},  // one copy into its own buffer
      {4, {{nullptr, 3, 0, false, nullptr}, {nullptr, 0, -1, false, nullptr}, {nullptr, 2, 1, true, nullptr},
           {nullptr, 1, -1, false, nullptr}, {nullptr, 2, -1, false, nullptr}}},  // nine sections
  };
  std::vector<int32_t> sizes;
  for (int32_t n = 0; n <= 33; ++n) sizes.push_back(n);
  for (int32_t n : kBlockSizes) sizes.push_back(n);
  int32_t total = 0;
  for (int32_t n : sizes) total += n;
  for (size_t k = 0; k < shapes.size(); ++k) {
    const Shape& shape = shapes[k];
    const int32_t secondCount = static_cast<int32_t>(shape.second.size());
    const int32_t count = shape.firstCount + secondCount;
    // Shifts of both directions, the feedback's left by more than a word's headroom too.
    const std::pair<int32_t, int32_t> shifts[] = {{-1, 1}, {0, 1}, {2, 1}, {0, -1}, {-30, -40}};
    for (const auto& [sb, sa] : shifts) {
      BiquadBank expected(count, sb, sa, Signal::kRandomWords, 90 + k), actual(count, sb, sa, Signal::kRandomWords, 90 + k);
      // A cascade in place writes the first-stage buffer; every other lane has its own.
      auto buffersFor = [&](BiquadBank& bank, std::vector<FedLane>& fed) {
        std::vector<std::vector<int32_t>> buffers(count);
        for (int32_t l = 0; l < shape.firstCount; ++l) buffers[l] = MakeSignal(Signal::kRandomWords, total, 95 + l);
        for (int32_t j = 0; j < secondCount; ++j) buffers[shape.firstCount + j].assign(total, kGuard);
        fed = shape.second;
        for (int32_t j = 0; j < secondCount; ++j) fed[j].biquad = &bank.biquads[shape.firstCount + j];
        return buffers;
      };
      std::vector<FedLane> expectedFed, actualFed;
      auto expectedBuffers = buffersFor(expected, expectedFed), actualBuffers = buffersFor(actual, actualFed);
      auto destination = [&](std::vector<std::vector<int32_t>>& buffers, const FedLane& lane, int32_t j, int32_t start) {
        const bool inPlace = lane.with < 0 && !(k == 2 && j == 0);
        return (inPlace ? buffers[lane.from].data() : buffers[shape.firstCount + j].data()) + start;
      };
      int32_t start = 0;
      for (int32_t n : sizes) {
        std::vector<BiquadLane> expectedFirst(shape.firstCount), actualFirst(shape.firstCount);
        for (int32_t l = 0; l < shape.firstCount; ++l) {
          expectedFirst[l] = {&expected.biquads[l], expectedBuffers[l].data() + start, expectedBuffers[l].data() + start};
          actualFirst[l] = {&actual.biquads[l], actualBuffers[l].data() + start, actualBuffers[l].data() + start};
        }
        for (int32_t j = 0; j < secondCount; ++j) {
          expectedFed[j].destination = destination(expectedBuffers, expectedFed[j], j, start);
          actualFed[j].destination = destination(actualBuffers, actualFed[j], j, start);
        }
        reference().processBiquadStages(expectedFirst.data(), shape.firstCount, expectedFed.data(), secondCount, n);
        fast().processBiquadStages(actualFirst.data(), shape.firstCount, actualFed.data(), secondCount, n);
        start += n;
        for (int32_t l = 0; l < count; ++l) {
          for (int w = 0; w < 6; ++w) {
            ASSERT_EQ(actual.biquads[l].State[w], expected.biquads[l].State[w])
                << "shape " << k << ", sb " << sb << ", sa " << sa << ", after n " << n << ", lane " << l;
          }
          ASSERT_EQ(actual.coeffs[l].Words[7], expected.coeffs[l].Words[7]) << "reset request taken, lane " << l;
        }
      }
      ASSERT_EQ(actualBuffers, expectedBuffers) << "shape " << k << ", sb " << sb << ", sa " << sa;
    }
  }
}

struct LimiterPairRecord {
  LimiterParams params{};
  Limiter limiters[2]{};
  // Both limiters point at the params of this record, so it must stay where it was built. Envelope
  // and gain are set after ResetLimiter, which would clear them again.
  LimiterPairRecord(const LimiterParams& p, int32_t envelope, int32_t gain) : params(p) {
    for (Limiter& l : limiters) {
      l.Params = &params;
      ResetLimiter(l);
      l.Envelope[0] = l.Envelope[1] = envelope;
      l.Gain[0] = l.Gain[1] = gain;
    }
  }
};

TEST_P(KernelPathTest, LimiterPairEqualsTwoProcessLimiterCalls) {
  std::vector<LimiterParams> settings;
  LimiterParams p{};
  SetupLimiter(p, 0.0005, 0.001, -6.0f, 6.0f, 0.0f, 48000);
  settings.push_back(p);
  SetupLimiter(p, 0.0005, 0.001, -1.0f, 10.0f, 3.0f, 48000);
  settings.push_back(p);
  SetupLimiter(p, 0.0005, 0.001, -40.0f, 1.5f, 12.0f, 48000);  // targets of 4.0 and more
  settings.push_back(p);
  LoadLimiterDefaults(p);
  settings.push_back(p);
  std::mt19937 random(61);
  for (int k = 0; k < 4; ++k) {  // arbitrary words, shifts of any size included
    // Draws over the previous words, bypassing the conversions in SetupLimiter. The resulting
    // combinations need not be sensible settings; the paths only have to agree on them.
    for (int32_t& w : p.Words) w = static_cast<int32_t>(random());
    settings.push_back(p);
  }
  const int32_t total = SequenceLength();
  for (size_t s = 0; s < settings.size(); ++s) {
    for (Signal kind : kSignals) {
      LimiterPairRecord expected(settings[s], 0x123456, 0x1000000), actual(settings[s], 0x123456, 0x1000000);
      // The right channel always has random words, so channels that are swapped or share a value
      // by mistake give different results.
      auto left = MakeSignal(kind, total, 62), right = MakeSignal(Signal::kRandomWords, total, 63);
      auto fastLeft = left, fastRight = right;
      int32_t start = 0;
      for (int32_t n : kBlockSizes) {
        ProcessLimiter(expected.limiters[0], left.data() + start, n);
        ProcessLimiter(expected.limiters[1], right.data() + start, n);
        fast().processLimiterPair({&actual.limiters[0], fastLeft.data() + start},
                                  {&actual.limiters[1], fastRight.data() + start}, n);
        start += n;
      }
      ASSERT_EQ(fastLeft, left) << "settings " << s << ", " << SignalName(kind);
      ASSERT_EQ(fastRight, right) << "settings " << s << ", " << SignalName(kind);
      // Both elements of envelope and gain are compared, as the next block continues from them.
      for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 2; ++i) {
          EXPECT_EQ(actual.limiters[c].Envelope[i], expected.limiters[c].Envelope[i]);
          EXPECT_EQ(actual.limiters[c].Gain[i], expected.limiters[c].Gain[i]);
        }
      }
    }
  }
}

// The targets alone over the whole envelope range, including the ends where Log2Fixed
// wraps and Exp2Fixed saturates.
TEST_P(KernelPathTest, LimiterTargetsCoverTheWholeEnvelopeRange) {
  std::vector<int32_t> envelopes;
  // The 64-bit counter lets the loop end, as no int32_t value exceeds INT32_MAX. 65535 steps of
  // 0x10001 span the range exactly, so the loop gives 65536 values and the one appended below
  // makes 65537. That is one more than a multiple of 16, which leaves a remainder for the vector
  // loops.
  for (int64_t e = INT32_MIN; e <= INT32_MAX; e += 0x10001) envelopes.push_back(static_cast<int32_t>(e));
  envelopes.push_back(INT32_MAX);
  LimiterParams p{};
  SetupLimiter(p, 0.0005, 0.001, -20.0f, 0.5f, 6.0f, 48000);
  // Calls the target functions directly, without a limiter around them. The suite is instantiated
  // for two paths, so the second choice stands for AVX2.
  const LimiterTargetsFn targets = GetParam() == KernelPath::kAvx512 ? LimiterTargetsAvx512 : LimiterTargetsAvx2;
  for (int32_t slopeShift : {0, 5, 31, 40}) {
    // Written after SetupLimiter so that only this shift departs from a regular setting. 40
    // exceeds the largest count for a 32-bit word.
    p.Words[16] = slopeShift;  // sh2, kept in the word's range by the kernels
    std::vector<int32_t> expected(envelopes.size()), actual(envelopes.size());
    LimiterTargetsPortable(p, envelopes.data(), expected.data(), static_cast<int32_t>(envelopes.size()));
    targets(p, envelopes.data(), actual.data(), static_cast<int32_t>(envelopes.size()));
    ASSERT_EQ(actual, expected) << "sh2 " << slopeShift;
  }
}

// The portable path is left out because it is the reference. The path's name becomes part of the
// test name, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Paths, KernelPathTest, ::testing::Values(KernelPath::kAvx2, KernelPath::kAvx512),
                         [](const ::testing::TestParamInfo<KernelPath>& info) {
                           return std::string(KernelPathName(info.param));
                         });

TEST(KernelSelectionTest, EveryTableHasEveryKernel) {
  EXPECT_TRUE(Complete(KernelsOf(KernelPath::kPortable)));
#if ZQ_HAVE_X86_KERNELS
  EXPECT_TRUE(Complete(kAvx2Kernels));
  EXPECT_TRUE(Complete(kAvx512Kernels));
#endif
}

TEST(KernelSelectionTest, ThePortablePathIsAlwaysThereAndUnavailablePathsAreRefused) {
  // The choice of path outlives this test, so it is saved here and restored at the end for tests
  // that run later in the same process.
  const KernelPath before = ActiveKernelPath();
  EXPECT_TRUE(KernelPathAvailable(KernelPath::kPortable));
  EXPECT_TRUE(UseKernelPath(KernelPath::kPortable));
  EXPECT_EQ(&ActiveKernels(), &KernelsOf(KernelPath::kPortable));
  EXPECT_EQ(ActiveKernels().scaleBlock, &ScaleBlock);
  for (KernelPath path : kAllKernelPaths) {
    // A refused path must report false. The active name is compared only after a successful
    // switch, since a refusal leaves no such name to expect.
    EXPECT_EQ(UseKernelPath(path), KernelPathAvailable(path)) << KernelPathName(path);
    if (KernelPathAvailable(path)) {
      EXPECT_STREQ(ActiveKernels().name, KernelPathName(path));
    }
  }
  UseKernelPath(before);
}

}  // namespace
}  // namespace zq
