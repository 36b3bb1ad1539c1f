// The limiter's gain targets (limiter_steps::Target) for 16 envelopes per vector with
// AVX-512, up to four vectors side by side: Log2Fixed, the static curve and Exp2Fixed
// in 32-bit lanes, each M(p, q) from two VPMULDQ. The words are the scalar ones
// exactly; the tail runs scalar.
#include "effect/fixed_log_exp.h"
#include "effect/limiter_pair.h"
#include "effect/limiter_steps.h"
#include "effect/x86/avx512_helpers.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using namespace limiter_steps;

ZQ_TARGET_AVX512 inline __m512i Set(int32_t v) { return _mm512_set1_epi32(v); }

// The steps below work on K vectors at once, one step of each before the next step.
// A vector's target is a chain of some 16 dependent Q31 multiplies; written one vector
// after another, the first chain fills the scheduler while it waits and the next one
// hardly starts, so K chains side by side run in about the time of one.
template <int K>
using Vectors = __m512i[K];

// Log2Fixed: the polynomial in u = 4a - 2^30 (fixed_log_exp.cpp).
template <int K>
ZQ_TARGET_AVX512 inline void Log2(Vectors<K>& a) {
  constexpr const int32_t* kPoly = fixed_log_exp::kLog2Poly;
  __m512i u[K], r[K];
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    u[v] = _mm512_sub_epi32(_mm512_slli_epi32(a[v], 2), Set(fixed_log_exp::kLog2Centre));
    r[v] = Set(kPoly[0]);
  }
  for (int k = 1; k <= 5; ++k) {
    ZQ_UNROLL for (int v = 0; v < K; ++v) r[v] = _mm512_add_epi32(avx512::MulQ31(r[v], u[v]), Set(kPoly[k]));
  }
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    r[v] = _mm512_add_epi32(_mm512_add_epi32(avx512::MulQ31(r[v], u[v]), Set(kPoly[6])), _mm512_srai_epi32(u[v], 5));
    a[v] = _mm512_add_epi32(_mm512_srai_epi32(r[v], 2), Set(fixed_log_exp::kLog2Offset));
  }
}

// Exp2Fixed in 32 bits: the nearest integer n = (a >> 23) + bit 22 of a (no overflow at
// the top of the range), the fraction (a - n 2^23) << 7 fits, and the shift is 2 - n.
template <int K>
ZQ_TARGET_AVX512 inline void Exp2(Vectors<K>& a) {
  constexpr const int32_t* kPoly = fixed_log_exp::kExp2Poly;
  __m512i n[K], f[K], r[K];
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    n[v] = _mm512_add_epi32(_mm512_srai_epi32(a[v], 23), _mm512_and_si512(_mm512_srai_epi32(a[v], 22), Set(1)));
    f[v] = _mm512_slli_epi32(_mm512_sub_epi32(a[v], _mm512_slli_epi32(n[v], 23)), 7);
    r[v] = Set(kPoly[0]);
  }
  for (int k = 1; k <= 6; ++k) {
    ZQ_UNROLL for (int v = 0; v < K; ++v) r[v] = _mm512_add_epi32(avx512::MulQ31(r[v], f[v]), Set(kPoly[k]));
  }
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    const __m512i m = _mm512_add_epi32(Set(static_cast<int32_t>(fixed_log_exp::kExp2One)), _mm512_slli_epi32(avx512::MulQ31(r[v], f[v]), 1));
    const __m512i shift = _mm512_sub_epi32(Set(2), n[v]);
    // Counts of 32 and more give 0; a negative count (4.0 and above) saturates.
    const __m512i shifted = _mm512_srlv_epi32(m, shift);
    a[v] = _mm512_mask_mov_epi32(shifted, _mm512_cmplt_epi32_mask(shift, _mm512_setzero_si512()), Set(-1));
  }
}

// The targets of K vectors of envelopes, in place.
template <int K>
ZQ_TARGET_AVX512 void Targets(const int32_t* w, __m128i left2, Vectors<K>& x) {
  Log2<K>(x);
  ZQ_UNROLL for (int v = 0; v < K; ++v) {
    const __m512i level = _mm512_slli_epi32(avx512::MulQ31(x[v], Set(w[kK1])), 4);
    const __m512i above = _mm512_add_epi32(_mm512_sll_epi32(avx512::MulQ31(level, Set(w[kSlope])), left2), Set(w[kOffset]));
    const __m512i gainDb = _mm512_mask_mov_epi32(above, _mm512_cmplt_epi32_mask(level, Set(w[kThreshold])), Set(w[kMakeup]));
    x[v] = avx512::MulQ31(gainDb, Set(w[kK2]));
  }
  Exp2<K>(x);
  ZQ_UNROLL for (int v = 0; v < K; ++v) x[v] = _mm512_min_epu32(x[v], Set(static_cast<int32_t>(kMaxTargetGain)));
}

// K vectors from i on.
template <int K>
ZQ_TARGET_AVX512 void TargetsAt(const int32_t* w, __m128i left2, const int32_t* envelopes, int32_t* targets, int32_t i) {
  __m512i x[K];
  ZQ_UNROLL for (int v = 0; v < K; ++v) x[v] = _mm512_loadu_si512(envelopes + i + 16 * v);
  Targets<K>(w, left2, x);
  ZQ_UNROLL for (int v = 0; v < K; ++v) _mm512_storeu_si512(targets + i + 16 * v, x[v]);
}

}  // namespace

ZQ_TARGET_AVX512 void LimiterTargetsAvx512(const LimiterParams& params, const int32_t* envelopes, int32_t* targets,
                                           int32_t n) {
  const int32_t* w = params.Words;
  const int32_t left2 = w[kSh2] & 31;
  const __m128i count = _mm_cvtsi32_si128(left2);
  int32_t i = 0;
  for (; i + 64 <= n; i += 64) TargetsAt<4>(w, count, envelopes, targets, i);
  if (i + 32 <= n) {
    TargetsAt<2>(w, count, envelopes, targets, i);
    i += 32;
  }
  if (i + 16 <= n) {
    TargetsAt<1>(w, count, envelopes, targets, i);
    i += 16;
  }
  for (; i < n; ++i) targets[i] = Target(w, left2, envelopes[i]);
}

}  // namespace zq
