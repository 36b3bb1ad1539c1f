// The FIR with AVX2: as the AVX-512 kernel (fir_avx512.cpp) with 8 outputs per vector
// pair (fir_convolve_avx2.h). Calls of 64 outputs or more with the usual tap counts go
// to the polyphase kernel (fir_polyphase_avx2.cpp), which needs 9/16 of the multiplies;
// what it leaves runs here. The sums are exact; the rounding is ProcessFir's.
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/fir_convolve_avx2.h"
#include "effect/x86/fir_polyphase_avx2.h"
#include "effect/x86/fir_staging.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using fir_avx2::Between;
using fir_avx2::kWords;
using fir_avx2::Load8;
using fir_avx2::Store8;
using fir_avx2::Total;

// G groups of 8 outputs from i on, rounded into their words; x = work + keep.
template <int G, int Parts>
ZQ_TARGET_AVX2 void Convolve(const int32_t* x, const int64_t* h, int32_t used, int32_t i, __m128i s,
                             int32_t* destination) {
  __m256i even[G], odd[G];
  fir_avx2::Accumulate<G, Parts>(x, h, used, i, even, odd);
  ZQ_UNROLL for (int g = 0; g < G; ++g) {
    Store8(destination + i + kWords * g,
           avx2::InterleaveRounded(avx2::ClampForRound24(even[g], s), avx2::ClampForRound24(odd[g], s)));
  }
}

// h[k] = the k-th tap in natural order (the DSP layout swaps each pair) >> 8, four at a time:
// a pair swap, the shift and the widening. used is a multiple of 4.
ZQ_TARGET_AVX2 void NaturalTaps(const int32_t* taps, int32_t used, int64_t* h) {
  for (int32_t k = 0; k < used; k += 4) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + k));
    const __m128i swapped = _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 3, 0, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + k), _mm256_cvtepi32_epi64(_mm_srai_epi32(swapped, 8)));
  }
}

// r[j] = h[used - 1 - j] as 32-bit words: the natural taps >> 8, last first, straight
// from the DSP layout (word w holds h[w ^ 1]). used is a multiple of 4.
ZQ_TARGET_AVX2 void ReversedTaps(const int32_t* taps, int32_t used, int32_t* r) {
  const __m256i order = _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1);
  int32_t j = 0;
  for (; j + kWords <= used; j += kWords) {
    Store8(r + j, _mm256_srai_epi32(_mm256_permutevar8x32_epi32(Load8(taps + used - kWords - j), order), 8));
  }
  if (j < used) {  // the first four taps
    const __m128i reversed = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps)), _MM_SHUFFLE(1, 0, 3, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + j), _mm_srai_epi32(reversed, 8));
  }
}

// The 64-bit products of the even and the odd halves of a and b, summed.
ZQ_TARGET_AVX2 inline __m256i Products(__m256i a, __m256i b) {
  return _mm256_add_epi64(_mm256_mul_epi32(a, b), _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)));
}

// One output from the staged values with the taps reversed (r[j] = h[used - 1 - j]), so
// that both run forward: x[i - used + 1 .. i] against r[0 .. used - 1]. The sum is
// exact, so its order does not matter.
ZQ_TARGET_AVX2 int32_t Output(const int32_t* x, const int32_t* r, int32_t used, int32_t i, int32_t s) {
  const int32_t* first = x + i - used + 1;
  __m256i acc = _mm256_setzero_si256();
  int32_t j = 0;
  for (; j + kWords <= used; j += kWords) acc = _mm256_add_epi64(acc, Products(Load8(first + j), Load8(r + j)));
  if (j < used) {  // four left
    const __m256i inputs = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + j)));
    const __m256i taps = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + j)));
    acc = _mm256_add_epi64(acc, _mm256_mul_epi32(inputs, taps));
  }
  return fir_staging::RoundedWord(Total(acc), s);
}

// destination[j] = source[j] >> 8 (or << 8) for n words; the words after the last
// full vector go one by one (a masked load of words stored just before waits for those
// stores to retire).
template <bool Up>
ZQ_TARGET_AVX2 void ShiftWords(const int32_t* source, int32_t* destination, int32_t n) {
  int32_t j = 0;
  for (; j + kWords <= n; j += kWords) {
    const __m256i words = Load8(source + j);
    Store8(destination + j, Up ? _mm256_slli_epi32(words, 8) : _mm256_srai_epi32(words, 8));
  }
  for (; j < n; ++j) destination[j] = Up ? static_cast<int32_t>(static_cast<uint32_t>(source[j]) << 8) : source[j] >> 8;
}

// destination[j] = source[j] for n words, destination below source (overlap allowed):
// each load lies beyond every word stored before it. The last 8 words are loaded
// first, before any store can reach them, and stored last over the vectors' end, so
// that no word goes one by one.
ZQ_TARGET_AVX2 void CopyForward(const int32_t* source, int32_t* destination, int32_t n) {
  if (n < kWords) {
    for (int32_t j = 0; j < n; ++j) destination[j] = source[j];
    return;
  }
  const __m256i last = Load8(source + n - kWords);
  for (int32_t j = 0; j + kWords <= n; j += kWords) Store8(destination + j, Load8(source + j));
  Store8(destination + n - kWords, last);
}

// The taps of chunk c (k = 8c .. 8c + 7) reversed: lane m holds h[8c + 7 - m] >> 8, read
// straight from the DSP layout (word w holds h[w ^ 1]); taps from `used` on are 0. The
// mask (a vector load that may end beyond the taps) only for the last chunk.
ZQ_TARGET_AVX2 inline __m256i ReversedChunk(const int32_t* taps, int32_t used, int32_t c) {
  const __m256i order = _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1);
  const int32_t left = used - kWords * c;
  const __m256i words = left >= kWords ? Load8(taps + kWords * c) : _mm256_maskload_epi32(taps + kWords * c, Between(0, left));
  return _mm256_permutevar8x32_epi32(_mm256_srai_epi32(words, 8), order);
}

// The products of chunk c of output i with the inputs older than the block, times
// 256: taps 8c + 7 .. 8c (reversed, r, and its odd halves, ro) against x[i - 8c - 7 ..
// i - 8c] (lane m holds x[i - 8c - 7 + m]), history word keep + j for j below 0. The
// inputs are taken as their words with the low 8 bits cleared (x << 8) rather than
// shifted: the core has fewer shift than logic units, and 2^8 times a sum of at most
// 2^53 still fits. Inside the history the odd inputs come from a second load one word
// on instead of a shift; inputs of the block (j from 0 on) and history words before the
// first (inputs no tap reaches) are not read, the mask only where the chunk reaches
// either.
ZQ_TARGET_AVX2 inline __m256i HistoryProducts(const int32_t* history, int32_t keep, int32_t i, int32_t c, __m256i r,
                                              __m256i ro) {
  const __m256i high24 = _mm256_set1_epi32(~0xff);
  const int32_t first = i - kWords * c - 7;
  const int32_t* at = history + keep + first;
  __m256i even, odd;
  if (first >= -keep && first + kWords < 0) {
    even = _mm256_and_si256(Load8(at), high24);
    odd = _mm256_and_si256(Load8(at + 1), high24);
  } else {
    even = _mm256_and_si256(_mm256_maskload_epi32(at, Between(-keep - first, -first)), high24);
    odd = _mm256_srli_epi64(even, 32);
  }
  return _mm256_add_epi64(_mm256_mul_epi32(even, r), _mm256_mul_epi32(odd, ro));
}

// A call of fewer than 8 frames (no 8-wide group): nothing is staged. The older inputs
// are read from the history where they lie and the taps are reversed in registers,
// 8 at a time, so that inputs and taps both run forward; the few products of the
// block's own words (at most 28) are formed in general registers, since the previous
// kernel has just stored those words and a wide load would wait for the stores. The
// sums are exact, so their order does not matter.
template <int N>
ZQ_TARGET_AVX2 void ShortCall(Fir& fir, const int32_t* source, int32_t* destination, int32_t keep, int32_t used,
                              int32_t s) {
  const int32_t chunks = (used + kWords - 1) / kWords;
  const int32_t* taps = fir.Coeffs->Taps;
  __m256i acc[N];  // one per output, in registers: N is a constant
  ZQ_UNROLL for (int32_t i = 0; i < N; ++i) acc[i] = _mm256_setzero_si256();
  for (int32_t c = chunks - 1; c >= 0; --c) {
    const __m256i r = ReversedChunk(taps, used, c), ro = _mm256_srli_epi64(r, 32);
    ZQ_UNROLL for (int32_t i = 0; i < N; ++i) {
      acc[i] = _mm256_add_epi64(acc[i], HistoryProducts(fir.History, keep, i, c, r, ro));
    }
  }
  int32_t block[N];
  ZQ_UNROLL for (int32_t j = 0; j < N; ++j) block[j] = source[j];  // source may be destination
  ZQ_UNROLL for (int32_t i = 0; i < N; ++i) {
    int64_t sum = Total(acc[i]) >> 8;  // exact: every product was a multiple of 256
    for (int32_t k = 0; k <= i && k < used; ++k) sum += int64_t{taps[k ^ 1] >> 8} * (block[i - k] >> 8);
    destination[i] = fir_staging::RoundedWord(sum, s);
  }
  // The history becomes the last keep inputs: old words carried as they were, then the
  // block's last min(N, keep) samples with their low 8 bits cleared.
  const int32_t carried = keep > N ? keep - N : 0;
  CopyForward(fir.History + N, fir.History, carried);
  for (int32_t j = carried; j < keep; ++j) fir.History[j] = block[N - keep + j] & ~0xff;
}

using ShortCallFn = void (*)(Fir&, const int32_t*, int32_t*, int32_t, int32_t, int32_t);
constexpr ShortCallFn kShortCalls[kWords] = {nullptr,      ShortCall<1>, ShortCall<2>, ShortCall<3>,
                                             ShortCall<4>, ShortCall<5>, ShortCall<6>, ShortCall<7>};

// A call of 8 outputs or more: the inputs staged after the history, as values. Not
// inlined, so that its frame (tap arrays of a whole table) is not set up for a short
// call.
__attribute__((noinline)) ZQ_TARGET_AVX2 void LongCall(Fir& fir, const int32_t* source, int32_t* destination,
                                                       int32_t n, int32_t* work, int32_t keep, int32_t used,
                                                       int32_t s) {
  const FirCoeffs& coeffs = *fir.Coeffs;
  // The polyphase kernel reads the history where it lies; the direct form, for the
  // outputs it leaves, from the staged values.
  int32_t i = PolyphaseFirOutputs(used, n);
  if (i < n) ShiftWords<false>(fir.History, work, keep);
  ShiftWords<false>(source, work + keep, n);  // source may be destination: staged before any output

  const int32_t* x = work + keep;
  const __m128i count = _mm_cvtsi32_si128(s);
  PolyphaseFirAvx2(x, fir.History, keep, coeffs.Taps, used, s, n, destination);
  if (i + kWords <= n) {
    int64_t h[kMaxFirTableEntries];
    NaturalTaps(coeffs.Taps, used, h);
    for (; i + 4 * kWords <= n; i += 4 * kWords) Convolve<4, 1>(x, h, used, i, count, destination);
    if (i + 2 * kWords <= n) {
      Convolve<2, 2>(x, h, used, i, count, destination);
      i += 2 * kWords;
    }
    if (i + kWords <= n) {
      Convolve<1, 2>(x, h, used, i, count, destination);
      i += kWords;
    }
  }
  if (i < n) {
    int32_t reversed[kMaxFirTableEntries];
    ReversedTaps(coeffs.Taps, used, reversed);
    for (; i < n; ++i) destination[i] = Output(x, reversed, used, i, s);
  }
  // The history becomes the last keep inputs: old words carried as they were, the
  // block's samples with their low 8 bits cleared.
  const int32_t carried = keep > n ? keep - n : 0;
  CopyForward(fir.History + n, fir.History, carried);
  ShiftWords<true>(work + n + carried, fir.History + carried, keep - carried);
}

}  // namespace

ZQ_TARGET_AVX2 void ProcessFirAvx2(Fir& fir, const int32_t* source, int32_t* destination, int32_t n,
                                   int32_t* work) {
  fir_staging::CallShape c;
  if (!fir_staging::Begin(fir, source, destination, n, work, c)) return;
  if (n < kWords) {
    kShortCalls[n](fir, source, destination, c.keep, c.used, c.shift);
    return;
  }
  LongCall(fir, source, destination, n, work, c.keep, c.used, c.shift);
}

}  // namespace zq
