// ScaleBlock, AddBlocks and SubtractBlocks with AVX2, 8 words per step; the words
// beyond the last full step (all of a short call) are done one by one in line, with
// the portable kernels' arithmetic. Masked vectors would be shorter code, but a masked
// load of words the previous step just stored waits for those stores to retire.
// ScaleBlock takes one of three loops by its gain: zero, a gain the clamp cannot reach
// (most of the chain's), and the clamped rest.
#include "effect/block_words.h"
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/avx2_sample_bits.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

ZQ_TARGET_AVX2 inline __m256i Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZQ_TARGET_AVX2 inline void Store(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Gains whose value g = gain >> 8 lies in (-2^21, 2^21] (up to unity either way) never
// reach Round24's clamp: with x = word >> 8 in [-2^23, 2^23 - 1] and p = 8 x g (Q47),
//   0 < g <= 2^21:   -2^47 <= p <= 2^47 - 2^24,
//   -2^21 < g < 0:   -2^47 < p <= 2^47 - 2^26,
// so p + 2^23 lies in [-2^47, 2^47) and (p + 2^23) >> 24 in [-2^23, 2^23 - 1]. The
// bound is tight: g = -2^21 and x = -2^23 give p = 2^47, which the clamp holds at
// 2^23 - 1.
constexpr int64_t kUnclampedGainBound = int64_t{1} << 21;

constexpr bool Unclamped(int64_t g) { return -kUnclampedGainBound < g && g <= kUnclampedGainBound; }

// Round24((x g) << 3) without the clamp: x (8g) + 2^23, 8g being at most 2^24.
ZQ_TARGET_AVX2 inline __m256i ScaledUnclamped(__m256i words, __m256i g8) {
  const __m256i half = _mm256_set1_epi64x(int64_t{1} << 23);
  const __m256i values = _mm256_srai_epi32(words, 8);
  const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(values, g8), half);
  const __m256i odd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(values, 32), g8), half);
  return _mm256_or_si256(avx2_bits::SampleWord(even), avx2_bits::SampleWord<true>(odd));
}

// Sixteen words per loop step (a block of the chain is 8 of them), eight once after.
ZQ_TARGET_AVX2 void ScaleUnclamped(const int32_t* x, int32_t* y, int32_t n, int64_t g) {
  const __m256i g8 = _mm256_set1_epi64x(8 * g);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i low = ScaledUnclamped(Load(x + i), g8), high = ScaledUnclamped(Load(x + i + 8), g8);
    Store(y + i, low);
    Store(y + i + 8, high);
  }
  if (i + 8 <= n) Store(y + i, ScaledUnclamped(Load(x + i), g8));
}

ZQ_TARGET_AVX2 void ScaleClamped(const int32_t* x, int32_t* y, int32_t n, int64_t g) {
  const __m256i gain = _mm256_set1_epi64x(g);
  const __m128i three = _mm_cvtsi32_si128(3);  // Q44 << 3: Q47 for Round24
  for (int32_t i = 0; i + 8 <= n; i += 8) {
    const __m256i values = _mm256_srai_epi32(Load(x + i), 8);
    const __m256i even = avx2::ClampForRound24(_mm256_mul_epi32(values, gain), three);
    const __m256i odd = avx2::ClampForRound24(_mm256_mul_epi32(_mm256_srli_epi64(values, 32), gain), three);
    Store(y + i, avx2::InterleaveRounded(even, odd));
  }
}

// A gain of zero: every word is Round24(0) << 8 = 0, whatever x holds.
ZQ_TARGET_AVX2 void Silence(int32_t* y, int32_t n) {
  for (int32_t i = 0; i + 8 <= n; i += 8) Store(y + i, _mm256_setzero_si256());
}

}  // namespace

ZQ_TARGET_AVX2 void ScaleBlockAvx2(const int32_t* x, int32_t* y, int32_t n, int32_t gain) {
  const int64_t g = gain >> 8;
  if (g == 0) {
    Silence(y, n);
  } else if (Unclamped(g)) {
    ScaleUnclamped(x, y, n, g);
  } else {
    ScaleClamped(x, y, n, g);
  }
  const int32_t i = n > 0 ? n - n % 8 : 0;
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
