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

ZQ_TARGET_AVX512 void StageBlock(const int32_t* source, int32_t n, int32_t* staged) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm512_storeu_si512(staged + i, _mm512_srai_epi32(_mm512_loadu_si512(source + i), 8));
  }
  for (; i < n; ++i) staged[i] = source[i] >> 8;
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
  int64_t h[kMaxFirTableEntries];
  fir_staging::NaturalTaps(coeffs, used, h);
  for (int32_t j = 0; j < keep; ++j) work[j] = fir.History[j] >> 8;
  StageBlock(source, n, work + keep);  // source may be destination: staged before any output

  const int32_t* x = work + keep;
  const __m128i count = _mm_cvtsi32_si128(s);
  int32_t i = 0;
  for (; i + 64 <= n; i += 64) Convolve<4>(x, h, used, i, count, destination);
  for (; i + 16 <= n; i += 16) Convolve<1>(x, h, used, i, count, destination);
  for (; i < n; ++i) destination[i] = fir_staging::Output(x, h, used, i, s);
  fir_staging::KeepHistory(fir, work, n, keep);
}

}  // namespace zq
