// The limiter's gain targets (limiter_steps::Target) for 16 envelopes at once with
// AVX-512: Log2Fixed, the static curve and Exp2Fixed in 32-bit lanes, each M(p, q)
// from two VPMULDQ. The words are the scalar ones exactly; the tail runs scalar.
#include "effect/limiter_pair.h"
#include "effect/limiter_steps.h"
#include "effect/x86/avx512_helpers.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using namespace limiter_steps;

ZQ_TARGET_AVX512 inline __m512i Set(int32_t v) { return _mm512_set1_epi32(v); }

// Log2Fixed: the polynomial in u = 4a - 2^30 (fixed_log_exp.cpp).
ZQ_TARGET_AVX512 inline __m512i Log2(__m512i a) {
  static constexpr int32_t kPoly[] = {static_cast<int32_t>(0xe59b8811u), 0x145d6315, static_cast<int32_t>(0xf445b347u),
                                      0x07ad4f30, static_cast<int32_t>(0xfa3af84au), 0x01c553b5, 0};
  const __m512i u = _mm512_sub_epi32(_mm512_slli_epi32(a, 2), Set(0x40000000));
  __m512i r = Set(kPoly[0]);
  for (int k = 1; k <= 5; ++k) r = _mm512_add_epi32(avx512::MulQ31(r, u), Set(kPoly[k]));
  r = _mm512_add_epi32(_mm512_add_epi32(avx512::MulQ31(r, u), Set(kPoly[6])), _mm512_srai_epi32(u, 5));
  return _mm512_add_epi32(_mm512_srai_epi32(r, 2), Set(static_cast<int32_t>(0xff800000u)));
}

// Exp2Fixed in 32 bits: the nearest integer n = (a >> 23) + bit 22 of a (no overflow at
// the top of the range), the fraction (a - n 2^23) << 7 fits, and the shift is 2 - n.
ZQ_TARGET_AVX512 inline __m512i Exp2(__m512i a) {
  static constexpr int32_t kPoly[] = {0x00a0c3e3, 0x02bdf58b, 0x02bdf58b, 0x09d963d9,
                                      0x1c6af913, 0x3d7f7c07, 0x58b90c04};
  const __m512i n = _mm512_add_epi32(_mm512_srai_epi32(a, 23), _mm512_and_si512(_mm512_srai_epi32(a, 22), Set(1)));
  const __m512i f = _mm512_slli_epi32(_mm512_sub_epi32(a, _mm512_slli_epi32(n, 23)), 7);
  __m512i r = Set(kPoly[0]);
  for (int k = 1; k <= 6; ++k) r = _mm512_add_epi32(avx512::MulQ31(r, f), Set(kPoly[k]));
  const __m512i m = _mm512_add_epi32(Set(static_cast<int32_t>(0x80000000u)), _mm512_slli_epi32(avx512::MulQ31(r, f), 1));
  const __m512i shift = _mm512_sub_epi32(Set(2), n);
  // Counts of 32 and more give 0; a negative count (4.0 and above) saturates.
  const __m512i shifted = _mm512_srlv_epi32(m, shift);
  return _mm512_mask_mov_epi32(shifted, _mm512_cmplt_epi32_mask(shift, _mm512_setzero_si512()), Set(-1));
}

ZQ_TARGET_AVX512 __m512i Targets(const int32_t* w, __m128i left2, __m512i envelope) {
  const __m512i level = _mm512_slli_epi32(avx512::MulQ31(Log2(envelope), Set(w[kK1])), 4);
  const __m512i above = _mm512_add_epi32(_mm512_sll_epi32(avx512::MulQ31(level, Set(w[kSlope])), left2), Set(w[kOffset]));
  const __m512i gainDb = _mm512_mask_mov_epi32(above, _mm512_cmplt_epi32_mask(level, Set(w[kThreshold])), Set(w[kMakeup]));
  const __m512i linear = Exp2(avx512::MulQ31(gainDb, Set(w[kK2])));
  return _mm512_min_epu32(linear, Set(static_cast<int32_t>(kMaxTargetGain)));
}

}  // namespace

ZQ_TARGET_AVX512 void LimiterTargetsAvx512(const LimiterParams& params, const int32_t* envelopes, int32_t* targets,
                                           int32_t n) {
  const int32_t* w = params.Words;
  const int32_t left2 = w[kSh2] & 31;
  const __m128i count = _mm_cvtsi32_si128(left2);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) _mm512_storeu_si512(targets + i, Targets(w, count, _mm512_loadu_si512(envelopes + i)));
  for (; i < n; ++i) targets[i] = Target(w, left2, envelopes[i]);
}

}  // namespace zq
