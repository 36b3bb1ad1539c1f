// The FIR with AVX2: as the AVX-512 kernel (fir_avx512.cpp) with 8 outputs per vector
// pair: the even outputs in the four 64-bit lanes of one accumulator, the odd ones in
// another, VPMULDQ on the low halves of the staged values.
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/fir_staging.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

// G groups of 8 outputs from i on; x = work + keep.
template <int G>
ZQ_TARGET_AVX2 void Convolve(const int32_t* x, const int64_t* h, int32_t used, int32_t i, __m128i s,
                             int32_t* destination) {
  // Word 7 (x[i + 8g + 8]) would lie beyond the block; its lane half is never used.
  const __m256i firstSeven = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
  __m256i even[G], odd[G], previous[G];
  ZQ_UNROLL for (int g = 0; g < G; ++g) {
    even[g] = _mm256_setzero_si256();
    odd[g] = _mm256_setzero_si256();
    previous[g] = _mm256_maskload_epi32(x + i + 8 * g + 1, firstSeven);
  }
  for (int32_t k = 0; k < used; ++k) {
    const __m256i tap = _mm256_set1_epi64x(h[k]);
    ZQ_UNROLL for (int g = 0; g < G; ++g) {
      const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + 8 * g - k));
      odd[g] = _mm256_add_epi64(odd[g], _mm256_mul_epi32(previous[g], tap));
      even[g] = _mm256_add_epi64(even[g], _mm256_mul_epi32(current, tap));
      previous[g] = current;
    }
  }
  ZQ_UNROLL for (int g = 0; g < G; ++g) {
    const __m256i words = avx2::InterleaveRounded(avx2::ClampForRound24(even[g], s), avx2::ClampForRound24(odd[g], s));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i + 8 * g), words);
  }
}

ZQ_TARGET_AVX2 void StageBlock(const int32_t* source, int32_t n, int32_t* staged) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(staged + i), _mm256_srai_epi32(words, 8));
  }
  for (; i < n; ++i) staged[i] = source[i] >> 8;
}

}  // namespace

ZQ_TARGET_AVX2 void ProcessFirAvx2(Fir& fir, const int32_t* source, int32_t* destination, int32_t n,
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
  for (; i + 16 <= n; i += 16) Convolve<2>(x, h, used, i, count, destination);
  for (; i + 8 <= n; i += 8) Convolve<1>(x, h, used, i, count, destination);
  for (; i < n; ++i) destination[i] = fir_staging::Output(x, h, used, i, s);
  fir_staging::KeepHistory(fir, work, n, keep);
}

}  // namespace zq
