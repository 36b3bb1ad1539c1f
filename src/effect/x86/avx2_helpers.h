#pragma once
// Small AVX2 steps shared by the AVX2 and AVX-512 kernels.
#include <cstdint>

#include "effect/x86/x86_target.h"

namespace zq::avx2 {

// Round24(t) << 8 in the low 32 bits of each 64-bit lane, for t = acc << s:
// (t + 2^23) clamped to [-2^47, 2^47 - 1] keeps Round24's clamp (the shift by 24 is
// monotonic), and bits 24..47 of it, moved to 8..31, are the stored word. AVX2 has no
// 64-bit arithmetic shift; none is needed this way.
ZQ_TARGET_AVX2 inline __m256i ClampForRound24(__m256i acc, __m128i s) {
  const __m256i low = _mm256_set1_epi64x(-(int64_t{1} << 47)), high = _mm256_set1_epi64x((int64_t{1} << 47) - 1);
  __m256i t = _mm256_add_epi64(_mm256_sll_epi64(acc, s), _mm256_set1_epi64x(int64_t{1} << 23));
  t = _mm256_blendv_epi8(t, high, _mm256_cmpgt_epi64(t, high));
  return _mm256_blendv_epi8(t, low, _mm256_cmpgt_epi64(low, t));
}

// Words of the even lanes (in the low halves) and the odd lanes (in the high halves).
ZQ_TARGET_AVX2 inline __m256i InterleaveRounded(__m256i even, __m256i odd) {
  const __m256i words = _mm256_blend_epi32(_mm256_srli_epi64(even, 16), _mm256_slli_epi64(odd, 16), 0xAA);
  return _mm256_and_si256(words, _mm256_set1_epi32(~0xff));
}

// Transposes eight rows of eight 32-bit words.
ZQ_TARGET_AVX2 inline void Transpose8x8(__m256i* r) {
  const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// M(p, q) = (p x q + 2^30) >> 31 on eight 32-bit words (wrapping to 32 bits).
ZQ_TARGET_AVX2 inline __m256i MulQ31(__m256i p, __m256i q) {
  const __m256i round = _mm256_set1_epi64x(int64_t{1} << 30);
  const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(p, q), round);
  const __m256i odd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(p, 32), _mm256_srli_epi64(q, 32)), round);
  // Bits 31..62 of each sum: the even ones shifted down, the odd ones up into the high half.
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 31), _mm256_slli_epi64(odd, 1), 0xAA);
}

}  // namespace zq::avx2
