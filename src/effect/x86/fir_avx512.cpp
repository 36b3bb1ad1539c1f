// The FIR with AVX-512: 16 outputs per vector pair. The even outputs i, i+2, .., i+14
// sit in the 64-bit lanes of one accumulator, the odd ones in another; a 16-word load
// of the staged values at i - k puts x[i + 2j - k] in the low half of lane j, which is
// what VPMULDQ multiplies (24 x 24 bits, exact in 64), so each load serves both
// accumulators one tap apart. The sums are exact; the rounding is ProcessFir's.
#include "effect/x86/avx512_helpers.h"
#include "effect/x86/fir_staging.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

// G groups of 16 outputs from i on; x = work + keep.
template <int G>
ZQ_TARGET_AVX512 void Convolve(const int32_t* x, const int64_t* h, int32_t used, int32_t i, __m128i s,
                               int32_t* destination) {
  __m512i even[G], odd[G], previous[G];
  ZQ_UNROLL for (int g = 0; g < G; ++g) {
    even[g] = _mm512_setzero_si512();
    odd[g] = _mm512_setzero_si512();
    // Word 15 (x[i + 16g + 16]) would lie beyond the block; its lane half is never used.
    previous[g] = _mm512_maskz_loadu_epi32(0x7fff, x + i + 16 * g + 1);
  }
  for (int32_t k = 0; k < used; ++k) {
    const __m512i tap = _mm512_set1_epi64(h[k]);
    ZQ_UNROLL for (int g = 0; g < G; ++g) {
      const __m512i current = _mm512_loadu_si512(x + i + 16 * g - k);
      odd[g] = _mm512_add_epi64(odd[g], _mm512_mul_epi32(previous[g], tap));
      even[g] = _mm512_add_epi64(even[g], _mm512_mul_epi32(current, tap));
      previous[g] = current;
    }
  }
  ZQ_UNROLL for (int g = 0; g < G; ++g) {
    _mm512_storeu_si512(destination + i + 16 * g, avx512::Round24Words(even[g], odd[g], s));
  }
}

// h[k] = the k-th tap in natural order >> 8 (fir_staging::NaturalTaps), eight at a time:
// a pair swap, the shift and the widening. used is a multiple of 4.
ZQ_TARGET_AVX512 void NaturalTaps(const int32_t* taps, int32_t used, int64_t* h) {
  int32_t k = 0;
  for (; k + 8 <= used; k += 8) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + k));
    const __m256i swapped = _mm256_shuffle_epi32(words, _MM_SHUFFLE(2, 3, 0, 1));
    _mm512_storeu_si512(h + k, _mm512_cvtepi32_epi64(_mm256_srai_epi32(swapped, 8)));
  }
  if (k < used) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + k));
    const __m128i swapped = _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 3, 0, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + k), _mm256_cvtepi32_epi64(_mm_srai_epi32(swapped, 8)));
  }
}

// r[j] = h[used - 1 - j]: the natural taps >> 8, last first, straight from the DSP
// layout (word w holds h[w ^ 1]). used is a multiple of 4.
ZQ_TARGET_AVX512 void ReversedTaps(const int32_t* taps, int32_t used, int64_t* r) {
  const __m256i order = _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1);
  int32_t j = 0;
  for (; j + 8 <= used; j += 8) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + used - 8 - j));
    const __m256i reversed = _mm256_permutevar8x32_epi32(words, order);
    _mm512_storeu_si512(r + j, _mm512_cvtepi32_epi64(_mm256_srai_epi32(reversed, 8)));
  }
  if (j < used) {  // the first four taps
    const __m128i reversed = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps)), _MM_SHUFFLE(1, 0, 3, 2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + j), _mm256_cvtepi32_epi64(_mm_srai_epi32(reversed, 8)));
  }
}

// destination[j] = source[j] >> 8 (or << 8) for n words. The words after the last full
// vector go one by one: a masked load of words stored just before (the caller's block)
// would wait for the stores to retire instead of taking their values.
template <bool Up>
ZQ_TARGET_AVX512 void ShiftWords(const int32_t* source, int32_t* destination, int32_t n) {
  int32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m512i words = _mm512_loadu_si512(source + j);
    _mm512_storeu_si512(destination + j, Up ? _mm512_slli_epi32(words, 8) : _mm512_srai_epi32(words, 8));
  }
  for (; j < n; ++j) {
    destination[j] = Up ? static_cast<int32_t>(static_cast<uint32_t>(source[j]) << 8) : source[j] >> 8;
  }
}

// destination[j] = source[j] for n words, destination below source (overlap allowed):
// each load lies beyond every word stored before it.
ZQ_TARGET_AVX512 void CopyForward(const int32_t* source, int32_t* destination, int32_t n) {
  int32_t j = 0;
  for (; j + 16 <= n; j += 16) _mm512_storeu_si512(destination + j, _mm512_loadu_si512(source + j));
  for (; j < n; ++j) destination[j] = source[j];
}

// One output from the staged values with the taps reversed (r[j] = h[used - 1 - j]), so
// that both run forward: x[i - used + 1 .. i] against r[0 .. used - 1]. The sum is
// exact, so its order does not matter.
ZQ_TARGET_AVX512 int32_t Output(const int32_t* x, const int64_t* r, int32_t used, int32_t i, int32_t s) {
  const int32_t* first = x + i - used + 1;
  __m512i acc = _mm512_setzero_si512();
  int32_t j = 0;
  for (; j + 8 <= used; j += 8) {
    const __m512i inputs = _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + j)));
    acc = _mm512_add_epi64(acc, _mm512_mul_epi32(inputs, _mm512_loadu_si512(r + j)));
  }
  if (j < used) {  // four left
    const __m256i inputs = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + j)));
    const __m256i products = _mm256_mul_epi32(inputs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + j)));
    acc = _mm512_add_epi64(acc, _mm512_zextsi256_si512(products));
  }
  return fir_staging::RoundedWord(_mm512_reduce_add_epi64(acc), s);
}

// A call of fewer than 16 frames (no 16-wide group): the inputs are read where they lie,
// the older ones straight from the history (>> 8 on the way), the block's from a small
// copy, so nothing is staged in the work area. r holds the taps reversed (ReversedTaps).
ZQ_TARGET_AVX512 void ShortCall(Fir& fir, const int32_t* source, int32_t* destination, int32_t n, int32_t keep,
                                int32_t used, int32_t s) {
  int64_t r[kMaxFirTableEntries];
  ReversedTaps(fir.Coeffs->Taps, used, r);
  int32_t block[16];
  for (int32_t i = 0; i < n; ++i) block[i] = source[i] >> 8;  // source may be destination
  for (int32_t i = 0; i < n; ++i) {
    // Window x[i - used + 1 .. i] against r[0 .. used - 1]; its first `older` inputs come
    // from the history, from word keep - used + 1 + i on.
    const int32_t older = used - 1 - i > 0 ? used - 1 - i : 0;
    const int32_t first = keep - used + 1 + i;
    __m512i acc = _mm512_setzero_si512();
    for (int32_t j = 0; j < older; j += 8) {
      const __mmask8 mask = older - j >= 8 ? __mmask8(0xff) : static_cast<__mmask8>((1u << (older - j)) - 1);
      const __m256i words = _mm256_srai_epi32(_mm256_maskz_loadu_epi32(mask, fir.History + first + j), 8);
      acc = _mm512_add_epi64(acc, _mm512_mul_epi32(_mm512_cvtepi32_epi64(words), _mm512_maskz_loadu_epi64(mask, r + j)));
    }
    int64_t sum = _mm512_reduce_add_epi64(acc);
    for (int32_t j = older; j < used; ++j) sum += r[j] * block[i - used + 1 + j];
    destination[i] = fir_staging::RoundedWord(sum, s);
  }
  // The history becomes the last keep inputs: old words carried as they were, the
  // block's samples with their low 8 bits cleared.
  const int32_t carried = keep > n ? keep - n : 0;
  CopyForward(fir.History + n, fir.History, carried);
  for (int32_t j = carried; j < keep; ++j) {
    fir.History[j] = static_cast<int32_t>(static_cast<uint32_t>(block[j - keep + n]) << 8);
  }
}

}  // namespace

ZQ_TARGET_AVX512 void ProcessFirAvx512(Fir& fir, const int32_t* source, int32_t* destination, int32_t n,
                                       int32_t* work) {
  const FirCoeffs& coeffs = *fir.Coeffs;
  const int32_t length = coeffs.Length;
  if (length < 4 || n <= 0) return;
  if (!fir_staging::Handles(coeffs)) {
    ProcessFir(fir, source, destination, n, work);
    return;
  }
  const int32_t keep = length - 1;
  const int32_t used = 4 * (length / 4);
  const int32_t s = coeffs.Shift + 1;
  if (n < 16) {
    ShortCall(fir, source, destination, n, keep, used, s);
    return;
  }
  // The set-up is vector code too (it weighs in calls of a few dozen frames): the taps,
  // the history and the outputs the 16-wide groups leave over.
  ShiftWords<false>(fir.History, work, keep);
  ShiftWords<false>(source, work + keep, n);  // source may be destination: staged before any output

  const int32_t* x = work + keep;
  const __m128i count = _mm_cvtsi32_si128(s);
  int32_t i = 0;
  int64_t h[kMaxFirTableEntries];
  NaturalTaps(coeffs.Taps, used, h);
  for (; i + 64 <= n; i += 64) Convolve<4>(x, h, used, i, count, destination);
  if (i + 32 <= n) {
    Convolve<2>(x, h, used, i, count, destination);
    i += 32;
  }
  if (i + 16 <= n) {
    Convolve<1>(x, h, used, i, count, destination);
    i += 16;
  }
  if (i < n) {
    int64_t reversed[kMaxFirTableEntries];
    ReversedTaps(coeffs.Taps, used, reversed);
    for (; i < n; ++i) destination[i] = Output(x, reversed, used, i, s);
  }
  // The history becomes the last keep inputs: old words carried as they were, the
  // block's samples with their low 8 bits cleared.
  const int32_t carried = keep > n ? keep - n : 0;
  CopyForward(fir.History + n, fir.History, carried);
  ShiftWords<true>(work + n + carried, fir.History + carried, keep - carried);
}

}  // namespace zq
