// ScaleBlock, AddBlocks and SubtractBlocks with AVX-512, 16 words per step; the words
// beyond the last full step (all of a short call) are done one by one in line, with
// the portable kernels' arithmetic. Masked vectors would be shorter code, but a masked
// load of words the previous step just stored waits for those stores to retire.
#include "effect/block_words.h"
#include "effect/x86/avx512_helpers.h"
#include "effect/x86/x86_kernels.h"

namespace zq {

ZQ_TARGET_AVX512 void ScaleBlockAvx512(const int32_t* x, int32_t* y, int32_t n, int32_t gain) {
  const __m512i g = _mm512_set1_epi64(gain >> 8);
  const __m128i three = _mm_cvtsi32_si128(3);  // Q44 << 3: Q47 for Round24
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i values = _mm512_srai_epi32(_mm512_loadu_si512(x + i), 8);
    const __m512i even = _mm512_mul_epi32(values, g);
    const __m512i odd = _mm512_mul_epi32(_mm512_srli_epi64(values, 32), g);
    _mm512_storeu_si512(y + i, avx512::Round24Words(even, odd, three));
  }
  block_words::ScaleWords(x + i, y + i, n - i, gain);
}

// ((a >> 8) + (b >> 8)) << 8 wraps exactly as (a & ~0xff) + (b & ~0xff).
ZQ_TARGET_AVX512 void AddBlocksAvx512(const int32_t* a, const int32_t* b, int32_t* out, int32_t n) {
  const __m512i mask = _mm512_set1_epi32(~0xff);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i sum = _mm512_add_epi32(_mm512_and_si512(_mm512_loadu_si512(a + i), mask),
                                         _mm512_and_si512(_mm512_loadu_si512(b + i), mask));
    _mm512_storeu_si512(out + i, sum);
  }
  block_words::SumWords(a + i, b + i, out + i, n - i);
}

ZQ_TARGET_AVX512 void SubtractBlocksAvx512(const int32_t* a, const int32_t* b, int32_t* out, int32_t n) {
  const __m512i mask = _mm512_set1_epi32(~0xff);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i difference = _mm512_sub_epi32(_mm512_and_si512(_mm512_loadu_si512(a + i), mask),
                                                _mm512_and_si512(_mm512_loadu_si512(b + i), mask));
    _mm512_storeu_si512(out + i, difference);
  }
  block_words::DifferenceWords(a + i, b + i, out + i, n - i);
}

}  // namespace zq
