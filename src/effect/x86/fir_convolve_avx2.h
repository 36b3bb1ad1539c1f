#pragma once
// The step both AVX2 FIR kernels are built on: exact sums of groups of eight outputs of
// one filter. The even outputs i, i+2, i+4, i+6 sit in the four 64-bit lanes of one
// accumulator, the odd ones in another; an 8-word load of the inputs at i - k puts
// x[i + 2j - k] in the low half of lane j, which is what VPMULDQ multiplies (signed 32
// x 32 bits, exact in 64), and one at i + 1 - k the odd outputs' inputs.
#include <cstdint>

#include "effect/x86/x86_target.h"

namespace zq::fir_avx2 {

constexpr int32_t kWords = 8;  // 32-bit words per vector

ZQ_TARGET_AVX2 inline __m256i Load8(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZQ_TARGET_AVX2 inline void Store8(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The sum of the four 64-bit lanes.
ZQ_TARGET_AVX2 inline int64_t Total(__m256i acc) {
  const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  return _mm_cvtsi128_si64(pair) + _mm_extract_epi64(pair, 1);
}

// The lanes m of 8 with first <= m < last, as a mask of 32-bit words.
ZQ_TARGET_AVX2 inline __m256i Between(int32_t first, int32_t last) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(first), lanes),
                             _mm256_cmpgt_epi32(_mm256_set1_epi32(last), lanes));
}

// A tap for every lane's low half: from 64-bit taps one broadcast, from 32-bit taps a
// broadcast of the word (the high halves, a copy of it, are not multiplied).
ZQ_TARGET_AVX2 inline __m256i TapVector(int64_t tap) { return _mm256_set1_epi64x(tap); }
ZQ_TARGET_AVX2 inline __m256i TapVector(int32_t tap) { return _mm256_set1_epi32(tap); }

// The sums of G groups of 8 outputs from i on, sum over k < taps of h[k] x[i + o - k]:
// even[g] holds outputs i + 8g + {0, 2, 4, 6}, odd[g] outputs i + 8g + {1, 3, 5, 7}.
// x[j] is read for i - taps + 1 <= j < i + 8G. The taps may run in two halves side by
// side (k and k + taps / 2 in one step, Parts = 2), each half with its own
// accumulators, so that a step of one or two groups still gives the multipliers four
// or eight independent products; four groups have enough of their own (and two halves
// of four would not fit the sixteen registers). taps is a positive multiple of Parts.
template <int G, int Parts, typename Tap>
ZQ_TARGET_AVX2 inline void Accumulate(const int32_t* x, const Tap* h, int32_t taps, int32_t i, __m256i (&even)[G],
                                      __m256i (&odd)[G]) {
  const int32_t half = taps / Parts;
  // The odd outputs' inputs are the even ones' one word on, loaded again rather than
  // carried from the previous tap: the load folds into the multiply, a carried copy
  // would take an issue slot of its own. At the first tap word 7 of that load
  // (x[i + 8g + 8 - part x half]) may lie beyond the inputs; its lane half is never
  // used, so it is masked off.
  const __m256i firstSeven = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
  __m256i evenPart[Parts][G], oddPart[Parts][G];
  ZQ_UNROLL for (int part = 0; part < Parts; ++part) {
    const __m256i tap = TapVector(h[part * half]);
    ZQ_UNROLL for (int g = 0; g < G; ++g) {
      const int32_t* at = x + i + kWords * g - part * half;
      oddPart[part][g] = _mm256_mul_epi32(_mm256_maskload_epi32(at + 1, firstSeven), tap);
      evenPart[part][g] = _mm256_mul_epi32(Load8(at), tap);
    }
  }
  for (int32_t k = 1; k < half; ++k) {
    ZQ_UNROLL for (int part = 0; part < Parts; ++part) {
      const __m256i tap = TapVector(h[k + part * half]);
      ZQ_UNROLL for (int g = 0; g < G; ++g) {
        const int32_t* at = x + i + kWords * g - k - part * half;
        oddPart[part][g] = _mm256_add_epi64(oddPart[part][g], _mm256_mul_epi32(Load8(at + 1), tap));
        evenPart[part][g] = _mm256_add_epi64(evenPart[part][g], _mm256_mul_epi32(Load8(at), tap));
      }
    }
  }
  ZQ_UNROLL for (int g = 0; g < G; ++g) {
    even[g] = evenPart[0][g];
    odd[g] = oddPart[0][g];
    if constexpr (Parts == 2) {
      even[g] = _mm256_add_epi64(even[g], evenPart[1][g]);
      odd[g] = _mm256_add_epi64(odd[g], oddPart[1][g]);
    }
  }
}

}  // namespace zq::fir_avx2
