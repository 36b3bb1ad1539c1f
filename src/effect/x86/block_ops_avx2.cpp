// ScaleBlock, AddBlocks and SubtractBlocks with AVX2, 8 words per step; the words
// beyond the last full step (all of a short call) are done one by one in line, with
// the portable kernels' arithmetic. Masked vectors would be shorter code, but a masked
// load of words the previous step just stored waits for those stores to retire.
#include "effect/block_words.h"
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

ZQ_TARGET_AVX2 inline __m256i Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZQ_TARGET_AVX2 inline void Store(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

}  // namespace

ZQ_TARGET_AVX2 void ScaleBlockAvx2(const int32_t* x, int32_t* y, int32_t n, int32_t gain) {
  const __m256i g = _mm256_set1_epi64x(gain >> 8);
  const __m128i three = _mm_cvtsi32_si128(3);  // Q44 << 3: Q47 for Round24
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i values = _mm256_srai_epi32(Load(x + i), 8);
    const __m256i even = avx2::ClampForRound24(_mm256_mul_epi32(values, g), three);
    const __m256i odd = avx2::ClampForRound24(_mm256_mul_epi32(_mm256_srli_epi64(values, 32), g), three);
    Store(y + i, avx2::InterleaveRounded(even, odd));
  }
  block_words::ScaleWords(x + i, y + i, n - i, gain);
}

// ((a >> 8) + (b >> 8)) << 8 wraps exactly as (a & ~0xff) + (b & ~0xff).
ZQ_TARGET_AVX2 void AddBlocksAvx2(const int32_t* a, const int32_t* b, int32_t* out, int32_t n) {
  const __m256i mask = _mm256_set1_epi32(~0xff);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Store(out + i, _mm256_add_epi32(_mm256_and_si256(Load(a + i), mask), _mm256_and_si256(Load(b + i), mask)));
  }
  block_words::SumWords(a + i, b + i, out + i, n - i);
}

ZQ_TARGET_AVX2 void SubtractBlocksAvx2(const int32_t* a, const int32_t* b, int32_t* out, int32_t n) {
  const __m256i mask = _mm256_set1_epi32(~0xff);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Store(out + i, _mm256_sub_epi32(_mm256_and_si256(Load(a + i), mask), _mm256_and_si256(Load(b + i), mask)));
  }
  block_words::DifferenceWords(a + i, b + i, out + i, n - i);
}

}  // namespace zq
