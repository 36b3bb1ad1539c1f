#pragma once
// Small AVX-512 steps shared by the AVX-512 kernels.
#include <cstdint>

#include "effect/x86/x86_target.h"

namespace zq::avx512 {

// Round24(acc << s) << 8 for the 64-bit sums of the even lanes and of the odd lanes,
// interleaved into 16 words. A count above 63 shifts everything out, as the
// reference's 64-bit shift does.
ZQ_TARGET_AVX512 inline __m512i Round24Words(__m512i even, __m512i odd, __m128i s) {
  const __m512i half = _mm512_set1_epi64(int64_t{1} << 23);
  const __m512i low = _mm512_set1_epi64(-(int64_t{1} << 23)), high = _mm512_set1_epi64((int64_t{1} << 23) - 1);
  even = _mm512_srai_epi64(_mm512_add_epi64(_mm512_sll_epi64(even, s), half), 24);
  odd = _mm512_srai_epi64(_mm512_add_epi64(_mm512_sll_epi64(odd, s), half), 24);
  even = _mm512_min_epi64(_mm512_max_epi64(even, low), high);
  odd = _mm512_min_epi64(_mm512_max_epi64(odd, low), high);
  const __m512i words = _mm512_mask_blend_epi32(0xAAAA, even, _mm512_slli_epi64(odd, 32));
  return _mm512_slli_epi32(words, 8);
}

// M(p, q) = (p x q + 2^30) >> 31 on sixteen 32-bit words (wrapping to 32 bits).
ZQ_TARGET_AVX512 inline __m512i MulQ31(__m512i p, __m512i q) {
  const __m512i round = _mm512_set1_epi64(int64_t{1} << 30);
  const __m512i even = _mm512_add_epi64(_mm512_mul_epi32(p, q), round);
  const __m512i odd = _mm512_add_epi64(_mm512_mul_epi32(_mm512_srli_epi64(p, 32), _mm512_srli_epi64(q, 32)), round);
  // Bits 31..62 of each sum: the even ones shifted down, the odd ones up into the high half.
  return _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 31), _mm512_slli_epi64(odd, 1));
}

}  // namespace zq::avx512
