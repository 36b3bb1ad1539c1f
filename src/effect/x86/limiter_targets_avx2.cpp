// The limiter's gain targets (limiter_steps::Target) for 8 envelopes per vector with
// AVX2, several vectors side by side: Log2Fixed, the static curve and Exp2Fixed in
// 32-bit lanes, each M(p, q) from two VPMULDQ. The words are the scalar ones exactly;
// the tail runs scalar.
#include "effect/fixed_log_exp.h"
#include "effect/limiter_pair.h"
#include "effect/limiter_steps.h"
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using namespace limiter_steps;

ZQ_TARGET_AVX2 inline __m256i Set(int32_t v) { return _mm256_set1_epi32(v); }

// The steps below work on K vectors at once, one step of each before the next step:
// a vector's target is a chain of some 16 dependent Q31 multiplies, and K chains side by
// side run in about the time of one (limiter_targets_avx512.cpp).
template <int K>
using Vectors = __m256i[K];

// Log2Fixed: the polynomial in u = 4a - 2^30 (fixed_log_exp.cpp).
template <int K>
ZQ_TARGET_AVX2 inline void Log2(Vectors<K>& a) {
  constexpr const int32_t* kPoly = fixed_log_exp::kLog2Poly;
  __m256i u[K], r[K];
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    u[v] = _mm256_sub_epi32(_mm256_slli_epi32(a[v], 2), Set(fixed_log_exp::kLog2Centre));
    r[v] = Set(kPoly[0]);
  }
  for (int k = 1; k <= 5; ++k) {
    ZQ_UNROLL for (int v = 0; v < K; ++v) r[v] = _mm256_add_epi32(avx2::MulQ31(r[v], u[v]), Set(kPoly[k]));
  }
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    r[v] = _mm256_add_epi32(_mm256_add_epi32(avx2::MulQ31(r[v], u[v]), Set(kPoly[6])), _mm256_srai_epi32(u[v], 5));
    a[v] = _mm256_add_epi32(_mm256_srai_epi32(r[v], 2), Set(fixed_log_exp::kLog2Offset));
  }
}

// Exp2Fixed in 32 bits: the nearest integer n = (a >> 23) + bit 22 of a (no overflow at
// the top of the range), the fraction (a - n 2^23) << 7 fits, and the shift is 2 - n.
template <int K>
ZQ_TARGET_AVX2 inline void Exp2(Vectors<K>& a) {
  constexpr const int32_t* kPoly = fixed_log_exp::kExp2Poly;
  __m256i n[K], f[K], r[K];
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    n[v] = _mm256_add_epi32(_mm256_srai_epi32(a[v], 23), _mm256_and_si256(_mm256_srai_epi32(a[v], 22), Set(1)));
    f[v] = _mm256_slli_epi32(_mm256_sub_epi32(a[v], _mm256_slli_epi32(n[v], 23)), 7);
    r[v] = Set(kPoly[0]);
  }
  for (int k = 1; k <= 6; ++k) {
    ZQ_UNROLL for (int v = 0; v < K; ++v) r[v] = _mm256_add_epi32(avx2::MulQ31(r[v], f[v]), Set(kPoly[k]));
  }
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    const __m256i m = _mm256_add_epi32(Set(static_cast<int32_t>(fixed_log_exp::kExp2One)), _mm256_slli_epi32(avx2::MulQ31(r[v], f[v]), 1));
    const __m256i shift = _mm256_sub_epi32(Set(2), n[v]);
    // Counts of 32 and more give 0; a negative count (4.0 and above) saturates.
    const __m256i shifted = _mm256_srlv_epi32(m, shift);
    a[v] = _mm256_or_si256(shifted, _mm256_srai_epi32(shift, 31));
  }
}

// The targets of K vectors of envelopes, in place.
template <int K>
ZQ_TARGET_AVX2 void Targets(const int32_t* w, __m128i left2, Vectors<K>& x) {
  Log2<K>(x);
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    const __m256i level = _mm256_slli_epi32(avx2::MulQ31(x[v], Set(w[kK1])), 4);
    const __m256i above = _mm256_add_epi32(_mm256_sll_epi32(avx2::MulQ31(level, Set(w[kSlope])), left2), Set(w[kOffset]));
    const __m256i gainDb = _mm256_blendv_epi8(above, Set(w[kMakeup]), _mm256_cmpgt_epi32(Set(w[kThreshold]), level));
    x[v] = avx2::MulQ31(gainDb, Set(w[kK2]));
  }
  Exp2<K>(x);
  ZQ_UNROLL for (int v = 0; v < K; ++v) x[v] = _mm256_min_epu32(x[v], Set(static_cast<int32_t>(kMaxTargetGain)));
}

// K vectors from i on.
template <int K>
ZQ_TARGET_AVX2 void TargetsAt(const int32_t* w, __m128i left2, const int32_t* envelopes, int32_t* targets, int32_t i) {
  __m256i x[K];
  ZQ_UNROLL for (int v = 0; v < K; ++v) x[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(envelopes + i + 8 * v));
  Targets<K>(w, left2, x);
  ZQ_UNROLL for (int v = 0; v < K; ++v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(targets + i + 8 * v), x[v]);
}

}  // namespace

ZQ_TARGET_AVX2 void LimiterTargetsAvx2(const LimiterParams& params, const int32_t* envelopes, int32_t* targets,
                                           int32_t n) {
  const int32_t* w = params.Words;
  const int32_t left2 = w[kSh2] & 31;
  const __m128i count = _mm_cvtsi32_si128(left2);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) TargetsAt<4>(w, count, envelopes, targets, i);  // four measured best, sixteen registers notwithstanding
  for (; i + 8 <= n; i += 8) TargetsAt<1>(w, count, envelopes, targets, i);
  for (; i < n; ++i) targets[i] = Target(w, left2, envelopes[i]);
}

}  // namespace zq
