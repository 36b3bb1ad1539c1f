// The limiter's gain targets (limiter_steps::Target) for 8 envelopes at once with
// AVX2: Log2Fixed, the static curve and Exp2Fixed in 32-bit lanes, each M(p, q)
// from two VPMULDQ. The words are the scalar ones exactly; the tail runs scalar.
#include "effect/limiter_pair.h"
#include "effect/limiter_steps.h"
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using namespace limiter_steps;

ZQ_TARGET_AVX2 inline __m256i Set(int32_t v) { return _mm256_set1_epi32(v); }

// Log2Fixed: the polynomial in u = 4a - 2^30 (fixed_log_exp.cpp).
ZQ_TARGET_AVX2 inline __m256i Log2(__m256i a) {
  static constexpr int32_t kPoly[] = {static_cast<int32_t>(0xe59b8811u), 0x145d6315, static_cast<int32_t>(0xf445b347u),
                                      0x07ad4f30, static_cast<int32_t>(0xfa3af84au), 0x01c553b5, 0};
  const __m256i u = _mm256_sub_epi32(_mm256_slli_epi32(a, 2), Set(0x40000000));
  __m256i r = Set(kPoly[0]);
  for (int k = 1; k <= 5; ++k) r = _mm256_add_epi32(avx2::MulQ31(r, u), Set(kPoly[k]));
  r = _mm256_add_epi32(_mm256_add_epi32(avx2::MulQ31(r, u), Set(kPoly[6])), _mm256_srai_epi32(u, 5));
  return _mm256_add_epi32(_mm256_srai_epi32(r, 2), Set(static_cast<int32_t>(0xff800000u)));
}

// Exp2Fixed in 32 bits: the nearest integer n = (a >> 23) + bit 22 of a (no overflow at
// the top of the range), the fraction (a - n 2^23) << 7 fits, and the shift is 2 - n.
ZQ_TARGET_AVX2 inline __m256i Exp2(__m256i a) {
  static constexpr int32_t kPoly[] = {0x00a0c3e3, 0x02bdf58b, 0x02bdf58b, 0x09d963d9,
                                      0x1c6af913, 0x3d7f7c07, 0x58b90c04};
  const __m256i n = _mm256_add_epi32(_mm256_srai_epi32(a, 23), _mm256_and_si256(_mm256_srai_epi32(a, 22), Set(1)));
  const __m256i f = _mm256_slli_epi32(_mm256_sub_epi32(a, _mm256_slli_epi32(n, 23)), 7);
  __m256i r = Set(kPoly[0]);
  for (int k = 1; k <= 6; ++k) r = _mm256_add_epi32(avx2::MulQ31(r, f), Set(kPoly[k]));
  const __m256i m = _mm256_add_epi32(Set(static_cast<int32_t>(0x80000000u)), _mm256_slli_epi32(avx2::MulQ31(r, f), 1));
  const __m256i shift = _mm256_sub_epi32(Set(2), n);
  // Counts of 32 and more give 0; a negative count (4.0 and above) saturates.
  const __m256i shifted = _mm256_srlv_epi32(m, shift);
  return _mm256_or_si256(shifted, _mm256_srai_epi32(shift, 31));
}

ZQ_TARGET_AVX2 __m256i Targets(const int32_t* w, __m128i left2, __m256i envelope) {
  const __m256i level = _mm256_slli_epi32(avx2::MulQ31(Log2(envelope), Set(w[kK1])), 4);
  const __m256i above = _mm256_add_epi32(_mm256_sll_epi32(avx2::MulQ31(level, Set(w[kSlope])), left2), Set(w[kOffset]));
  const __m256i gainDb = _mm256_blendv_epi8(above, Set(w[kMakeup]), _mm256_cmpgt_epi32(Set(w[kThreshold]), level));
  const __m256i linear = Exp2(avx2::MulQ31(gainDb, Set(w[kK2])));
  return _mm256_min_epu32(linear, Set(static_cast<int32_t>(kMaxTargetGain)));
}

}  // namespace

ZQ_TARGET_AVX2 void LimiterTargetsAvx2(const LimiterParams& params, const int32_t* envelopes, int32_t* targets,
                                           int32_t n) {
  const int32_t* w = params.Words;
  const int32_t left2 = w[kSh2] & 31;
  const __m128i count = _mm_cvtsi32_si128(left2);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i envelope = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(envelopes + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(targets + i), Targets(w, count, envelope));
  }
  for (; i < n; ++i) targets[i] = Target(w, left2, envelopes[i]);
}

}  // namespace zq
