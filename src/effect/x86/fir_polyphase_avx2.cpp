// The FIR with AVX2 for calls of 64 outputs and more: the fast FIR algorithm, nested
// twice. Split four ways by phase (x_p[m] = x[4m + p], h_p[k] = h[4k + p]), the filter
// is the sixteen quarter-length products h_q x_p; nine products on sums of the phases
// give them all:
//   A0 = h0 x0   A1 = h2 x2   As = (h0 + h2)(x0 + x2)
//   B0 = h1 x1   B1 = h3 x3   Bs = (h1 + h3)(x1 + x3)
//   C0 = (h0 + h1)(x0 + x1)   C1 = (h2 + h3)(x2 + x3)
//   Cs = (h0 + h1 + h2 + h3)(x0 + x1 + x2 + x3)
// With A_0 = A0 + A1' and A_1 = As - A0 - A1 (' the value of step m - 1; B and C alike):
//   y[4m] = A_0 + B_1',  y[4m + 1] = C_0 - A_0 - B_0,
//   y[4m + 2] = A_1 + B_0,  y[4m + 3] = C_1 - A_1 - B_1.
// That is 9/16 of the direct form's multiplies, each product run as a quarter-length
// filter by the direct form's step (fir_convolve_avx2.h). Inputs and taps are 24-bit
// values, so the sums of phases have at most 26 bits, each product at most 50 and a
// quarter filter's sum (at most 32 taps) at most 55: every step is exact in 64 bits, and
// the output words are ProcessFir's.
#include "effect/x86/fir_polyphase_avx2.h"

#include "effect/x86/avx2_helpers.h"
#include "effect/x86/fir_convolve_avx2.h"

namespace zq {
namespace {

using fir_avx2::Between;
using fir_avx2::kWords;
using fir_avx2::Load8;
using fir_avx2::Store8;
using fir_avx2::Total;

constexpr int32_t kPhases = 4;
constexpr int32_t kFewestTaps = 32;  // a choice, not measured: shorter quarter filters save too little to stage
constexpr int32_t kMostTaps = 128;   // keeps the arrays below small; longer sets run direct
constexpr int32_t kMostQuarterTaps = kMostTaps / kPhases;
// Quarter-rate steps per pass (128 outputs): a pass's products and inputs stay in a few
// kilobytes of stack, and a pass is whole groups of the direct form's step.
constexpr int32_t kPassSteps = 32;
constexpr int32_t kCallMultiple = kPhases * kWords;  // outputs: whole groups of eight steps
// Calls shorter than this run direct: at 32 outputs the staging of the taps and of the
// history outweighs the multiplies saved (measured through the exports).
constexpr int32_t kFewestOutputs = 2 * kCallMultiple;

enum Product : int32_t { kA0, kA1, kAs, kB0, kB1, kBs, kC0, kC1, kCs, kProducts };
// The products whose value one step before an output's own it takes.
constexpr Product kDelayed[] = {kA1, kB0, kB1, kBs, kC1};

using QuarterTaps = int32_t[kProducts][kMostQuarterTaps];
using QuarterInputs = int32_t[kProducts][kMostQuarterTaps + kPassSteps];
using ProductSums = int64_t[kProducts][kPassSteps + 1];  // [0]: the step before the pass

// The four phases of eight steps from 32 consecutive words (word 4m + p of step m in
// v[m / 2]): phase[p] holds word p of steps 0 .. 7.
ZQ_TARGET_AVX2 inline void SplitPhases(const __m256i (&v)[kPhases], __m256i (&phase)[kPhases]) {
  const __m256i byWord = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i pairs[kPhases];  // steps 2r and 2r + 1 side by side, word by word
  ZQ_UNROLL for (int32_t r = 0; r < kPhases; ++r) pairs[r] = _mm256_permutevar8x32_epi32(v[r], byWord);
  const __m256i evenLow = _mm256_unpacklo_epi64(pairs[0], pairs[1]);  // words 0 | 2 of steps 0 .. 3
  const __m256i oddLow = _mm256_unpackhi_epi64(pairs[0], pairs[1]);   // words 1 | 3 of steps 0 .. 3
  const __m256i evenHigh = _mm256_unpacklo_epi64(pairs[2], pairs[3]);
  const __m256i oddHigh = _mm256_unpackhi_epi64(pairs[2], pairs[3]);
  phase[0] = _mm256_permute2x128_si256(evenLow, evenHigh, 0x20);
  phase[1] = _mm256_permute2x128_si256(oddLow, oddHigh, 0x20);
  phase[2] = _mm256_permute2x128_si256(evenLow, evenHigh, 0x31);
  phase[3] = _mm256_permute2x128_si256(oddLow, oddHigh, 0x31);
}

// The nine products' operands (inputs or taps) from the four phases, stored at `at`.
template <typename Rows>
ZQ_TARGET_AVX2 inline void StoreOperands(const __m256i (&p)[kPhases], Rows& rows, int32_t at) {
  const __m256i sum02 = _mm256_add_epi32(p[0], p[2]), sum13 = _mm256_add_epi32(p[1], p[3]);
  const __m256i operands[kProducts] = {p[0],
                                       p[2],
                                       sum02,
                                       p[1],
                                       p[3],
                                       sum13,
                                       _mm256_add_epi32(p[0], p[1]),
                                       _mm256_add_epi32(p[2], p[3]),
                                       _mm256_add_epi32(sum02, sum13)};
  ZQ_UNROLL for (int32_t q = 0; q < kProducts; ++q) Store8(rows[q] + at, operands[q]);
}

// The products' taps, quarter = used / 4 of each, from the DSP's words (word w holds
// h[w ^ 1]), eight quarter taps at a time; words from `used` on are not read.
ZQ_TARGET_AVX2 void SplitTaps(const int32_t* taps, int32_t used, QuarterTaps& f) {
  for (int32_t k = 0; k < used / kPhases; k += kWords) {
    __m256i words[kPhases], phase[kPhases];
    ZQ_UNROLL for (int32_t r = 0; r < kPhases; ++r) {
      const int32_t at = kPhases * k + kWords * r;
      words[r] = at + kWords <= used ? Load8(taps + at) : _mm256_maskload_epi32(taps + at, Between(0, used - at));
    }
    SplitPhases(words, phase);
    // Word phase p holds the taps of phase p ^ 1.
    const __m256i natural[kPhases] = {_mm256_srai_epi32(phase[1], 8), _mm256_srai_epi32(phase[0], 8),
                                      _mm256_srai_epi32(phase[3], 8), _mm256_srai_epi32(phase[2], 8)};
    StoreOperands(natural, f, k);
  }
}

// Eight input values from index `at` on: the block's from the staged values x, the
// older ones straight from the history words, shifted here, so that a call this kernel
// covers whole stages no history. Values before x[-keep] (no tap reaches them) read as
// 0. An 8-word group never straddles index 0 (the groups start at multiples of 8).
ZQ_TARGET_AVX2 inline __m256i InputValues(const int32_t* x, const int32_t* history, int32_t keep, int32_t at) {
  if (at >= 0) return Load8(x + at);
  if (at >= -keep) return _mm256_srai_epi32(Load8(history + keep + at), 8);
  alignas(32) int32_t words[kWords] = {};
  for (int32_t j = 0; j < kWords; ++j) {
    if (at + j >= -keep) words[j] = history[keep + at + j];
  }
  return _mm256_srai_epi32(Load8(words), 8);
}

// The products' inputs u[q][j] of steps first + j, j < count (a multiple of 8).
ZQ_TARGET_AVX2 void SplitInputs(const int32_t* x, const int32_t* history, int32_t keep, int32_t first, int32_t count,
                                QuarterInputs& u) {
  for (int32_t j = 0; j < count; j += kWords) {
    __m256i words[kPhases], phase[kPhases];
    ZQ_UNROLL for (int32_t r = 0; r < kPhases; ++r) {
      words[r] = InputValues(x, history, keep, kPhases * (first + j) + kWords * r);
    }
    SplitPhases(words, phase);
    StoreOperands(phase, u, j);
  }
}

// One product's sum of the step before step 0: sum over k < quarter of f[k] u[-1 - k],
// eight taps a step (u[-8 - k .. -1 - k], reversed, against f[k .. k + 7]; VPMULDQ
// takes the even words, and the odd ones shifted down), the rest one by one.
ZQ_TARGET_AVX2 int64_t StepBefore(const int32_t* u, const int32_t* f, int32_t quarter) {
  const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  __m256i acc = _mm256_setzero_si256();
  int32_t k = 0;
  for (; k + kWords <= quarter; k += kWords) {
    const __m256i inputs = _mm256_permutevar8x32_epi32(Load8(u - kWords - k), reversed);
    const __m256i weights = Load8(f + k);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(inputs, 32), _mm256_srli_epi64(weights, 32));
    acc = _mm256_add_epi64(acc, _mm256_add_epi64(_mm256_mul_epi32(inputs, weights), odd));
  }
  int64_t sum = Total(acc);
  for (; k < quarter; ++k) sum += int64_t{f[k]} * u[-1 - k];
  return sum;
}

// Eight sums of a group's even and odd accumulators, in step order.
ZQ_TARGET_AVX2 inline void StoreInOrder(int64_t* out, __m256i even, __m256i odd) {
  const __m256i low = _mm256_unpacklo_epi64(even, odd);   // steps 0, 1 | 4, 5
  const __m256i high = _mm256_unpackhi_epi64(even, odd);  // steps 2, 3 | 6, 7
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), _mm256_permute2x128_si256(low, high, 0x31));
}

template <int G, int Parts>
ZQ_TARGET_AVX2 inline void ProductGroups(const int32_t* u, const int32_t* f, int32_t quarter, int32_t t, int64_t* sums) {
  __m256i even[G], odd[G];
  fir_avx2::Accumulate<G, Parts>(u, f, quarter, t, even, odd);
  ZQ_UNROLL for (int g = 0; g < G; ++g) StoreInOrder(sums + t + kWords * g, even[g], odd[g]);
}

// One product's sums of steps 0 .. steps - 1 (a multiple of 8); quarter is even.
ZQ_TARGET_AVX2 void ProductSteps(const int32_t* u, const int32_t* f, int32_t quarter, int32_t steps, int64_t* sums) {
  int32_t t = 0;
  for (; t + 4 * kWords <= steps; t += 4 * kWords) ProductGroups<4, 1>(u, f, quarter, t, sums);
  if (t + 2 * kWords <= steps) {
    ProductGroups<2, 2>(u, f, quarter, t, sums);
    t += 2 * kWords;
  }
  if (t + kWords <= steps) ProductGroups<1, 2>(u, f, quarter, t, sums);
}

ZQ_TARGET_AVX2 inline __m256i SumsFrom(const int64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZQ_TARGET_AVX2 inline __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
ZQ_TARGET_AVX2 inline __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi64(a, b); }

// Outputs 4t .. 4t + 15 of the pass (steps t .. t + 3) from the products' sums.
ZQ_TARGET_AVX2 inline void Outputs(const ProductSums& p, int32_t t, __m128i s, int32_t* destination) {
  const __m256i a0 = SumsFrom(p[kA0] + 1 + t), a1 = SumsFrom(p[kA1] + 1 + t), as = SumsFrom(p[kAs] + 1 + t);
  const __m256i b0 = SumsFrom(p[kB0] + 1 + t), b1 = SumsFrom(p[kB1] + 1 + t), bs = SumsFrom(p[kBs] + 1 + t);
  const __m256i c0 = SumsFrom(p[kC0] + 1 + t), c1 = SumsFrom(p[kC1] + 1 + t), cs = SumsFrom(p[kCs] + 1 + t);
  // The step before: p[q] + t.
  const __m256i a1Before = SumsFrom(p[kA1] + t), c1Before = SumsFrom(p[kC1] + t);
  const __m256i b0Before = SumsFrom(p[kB0] + t), b1Before = SumsFrom(p[kB1] + t), bsBefore = SumsFrom(p[kBs] + t);
  const __m256i aEven = Add(a0, a1Before), bEven = Add(b0, b1Before), cEven = Add(c0, c1Before);
  const __m256i aOdd = Sub(as, Add(a0, a1)), bOdd = Sub(bs, Add(b0, b1)), cOdd = Sub(cs, Add(c0, c1));
  const __m256i bOddBefore = Sub(bsBefore, Add(b0Before, b1Before));
  const __m256i y0 = avx2::ClampForRound24(Add(aEven, bOddBefore), s);
  const __m256i y1 = avx2::ClampForRound24(Sub(cEven, Add(aEven, bEven)), s);
  const __m256i y2 = avx2::ClampForRound24(Add(aOdd, bEven), s);
  const __m256i y3 = avx2::ClampForRound24(Sub(cOdd, Add(aOdd, bOdd)), s);
  // Words of steps 0 | 2 and of steps 1 | 3, four phases each, then in step order.
  const __m256i steps02 = avx2::InterleaveRounded(_mm256_unpacklo_epi64(y0, y2), _mm256_unpacklo_epi64(y1, y3));
  const __m256i steps13 = avx2::InterleaveRounded(_mm256_unpackhi_epi64(y0, y2), _mm256_unpackhi_epi64(y1, y3));
  Store8(destination + kPhases * t, _mm256_permute2x128_si256(steps02, steps13, 0x20));
  Store8(destination + kPhases * t + kWords, _mm256_permute2x128_si256(steps02, steps13, 0x31));
}

}  // namespace

int32_t PolyphaseFirOutputs(int32_t used, int32_t n) {
  if (n < kFewestOutputs || used % (2 * kPhases) != 0 || used < kFewestTaps || used > kMostTaps) return 0;
  return n / kCallMultiple * kCallMultiple;
}

ZQ_TARGET_AVX2 void PolyphaseFirAvx2(const int32_t* x, const int32_t* history, int32_t keep, const int32_t* taps,
                                     int32_t used, int32_t shift, int32_t n, int32_t* destination) {
  const int32_t steps = PolyphaseFirOutputs(used, n) / kPhases;
  if (steps == 0) return;
  const int32_t quarter = used / kPhases;                          // even
  const int32_t reach = (quarter + kWords - 1) / kWords * kWords;  // inputs staged before a pass
  const __m128i s = _mm_cvtsi32_si128(shift);
  alignas(32) QuarterTaps f;
  alignas(32) QuarterInputs u;
  alignas(32) ProductSums p;
  SplitTaps(taps, used, f);
  for (int32_t first = 0; first < steps; first += kPassSteps) {
    const int32_t passSteps = steps - first < kPassSteps ? steps - first : kPassSteps;
    SplitInputs(x, history, keep, first - reach, reach + passSteps, u);
    for (Product q : kDelayed) p[q][0] = first == 0 ? StepBefore(u[q] + reach, f[q], quarter) : p[q][kPassSteps];
    for (int32_t q = 0; q < kProducts; ++q) ProductSteps(u[q] + reach, f[q], quarter, passSteps, p[q] + 1);
    for (int32_t t = 0; t < passSteps; t += 4) Outputs(p, t, s, destination + kPhases * first);
  }
}

}  // namespace zq
