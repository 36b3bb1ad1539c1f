// Up to eight independent biquads side by side with AVX2: two sets of four 64-bit
// lanes (the second only when more than four lanes run). As the AVX-512 kernel, with
// the 64-bit arithmetic shifts AVX2 lacks built from logical ones on a biased value:
// v >> r = ((v + 2^63) >>> r) - (2^63 >>> r), exact modulo 2^64.
#include <cstring>

#include "effect/x86/avx2_helpers.h"
#include "effect/x86/biquad_lanes.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using biquad_lanes::kLanes;
using biquad_lanes::LaneWords;

struct Lanes256 {
  __m256i b0, b1, b2, na1, na2, leftB, rightB, biasB, leftA, rightA, biasA;
  __m256i x1, x2, yh1, yh2, yl1, yl2;
};

constexpr int64_t kSignBit = INT64_MIN;

ZQ_TARGET_AVX2 inline __m256i Load(const int64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZQ_TARGET_AVX2 inline void Store(int64_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

ZQ_TARGET_AVX2 inline Lanes256 LoadLanes(const LaneWords& w, int32_t first) {
  const __m256i sign = _mm256_set1_epi64x(kSignBit);
  const __m256i rightB = Load(w.rightB + first), rightA = Load(w.rightA + first);
  return {Load(w.b0 + first),    Load(w.b1 + first),  Load(w.b2 + first),  Load(w.na1 + first),
          Load(w.na2 + first),   Load(w.leftB + first), rightB,            _mm256_srlv_epi64(sign, rightB),
          Load(w.leftA + first), rightA,              _mm256_srlv_epi64(sign, rightA), Load(w.x1 + first),
          Load(w.x2 + first),    Load(w.yh1 + first), Load(w.yh2 + first), Load(w.yl1 + first),
          Load(w.yl2 + first)};
}

ZQ_TARGET_AVX2 inline void StoreState(const Lanes256& v, LaneWords& w, int32_t first) {
  Store(w.x1 + first, v.x1);
  Store(w.x2 + first, v.x2);
  Store(w.yh1 + first, v.yh1);
  Store(w.yh2 + first, v.yh2);
  Store(w.yl1 + first, v.yl1);
  Store(w.yl2 + first, v.yl2);
}

// (v << left) >> right, arithmetic, per lane; bias = 2^63 >>> right.
ZQ_TARGET_AVX2 inline __m256i ShiftBy(__m256i v, __m256i left, __m256i right, __m256i bias) {
  const __m256i shifted = _mm256_sllv_epi64(v, left);
  return _mm256_sub_epi64(_mm256_srlv_epi64(_mm256_add_epi64(shifted, _mm256_set1_epi64x(kSignBit)), right), bias);
}

// One sample of four lanes: x holds the inputs >> 8 in the low halves. Returns the
// output words yh << 8 in the low halves.
ZQ_TARGET_AVX2 inline __m256i Step(Lanes256& v, __m256i x) {
  const __m256i accMax = _mm256_set1_epi64x((int64_t{1} << 55) - 1), accMin = _mm256_set1_epi64x(-(int64_t{1} << 55));
  const __m256i ff = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(v.b0, x), _mm256_mul_epi32(v.b1, v.x1)),
                                      _mm256_mul_epi32(v.b2, v.x2));
  // (na1 yl1 + na2 yl2) >> 23 through the bias: (u >>> 23) - 2^40 with u = sum + 2^63.
  const __m256i biasedLow = _mm256_add_epi64(_mm256_mul_epi32(v.na2, v.yl2), _mm256_set1_epi64x(kSignBit));
  const __m256i fl = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v.na1, v.yl1), biasedLow), 23);
  const __m256i fh = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(v.na1, v.yh1), _mm256_mul_epi32(v.na2, v.yh2)),
                                      _mm256_set1_epi64x(-(int64_t{1} << 40)));
  const __m256i forward = ShiftBy(ff, v.leftB, v.rightB, v.biasB);
  const __m256i feedback = ShiftBy(_mm256_add_epi64(fl, fh), v.leftA, v.rightA, v.biasA);
  const __m256i acc = _mm256_add_epi64(forward, feedback);
  __m256i sat = _mm256_blendv_epi8(acc, accMax, _mm256_cmpgt_epi64(acc, accMax));
  sat = _mm256_blendv_epi8(sat, accMin, _mm256_cmpgt_epi64(accMin, sat));
  // Bits 24..55 into the low half; << 8 there keeps bits 24..47 as the output word, and
  // the arithmetic >> 8 of that word is yh, sign-extended from 24 bits.
  const __m256i word = _mm256_slli_epi32(_mm256_srli_epi64(sat, 24), 8);
  const __m256i yh = _mm256_srai_epi32(word, 8);
  const __m256i yl = _mm256_and_si256(_mm256_srli_epi64(acc, 1), _mm256_set1_epi64x(0x7fffff));
  v.x2 = v.x1;
  v.x1 = x;
  v.yh2 = v.yh1;
  v.yh1 = yh;
  v.yl2 = v.yl1;
  v.yl1 = yl;
  return word;
}

// Four output words in the low halves of the lanes -> four packed words.
ZQ_TARGET_AVX2 inline __m128i PackLow(__m256i words) {
  const __m256i packed = _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(packed);
}

// rows[l]: eight input words of lane l; on return eight output words. Only the first
// `steps` samples advance the recursion.
template <int Sets>
ZQ_TARGET_AVX2 inline __m256i StepWords(Lanes256* v, __m256i words) {
  const __m256i x = _mm256_srai_epi32(words, 8);
  const __m128i low = PackLow(Step(v[0], _mm256_cvtepi32_epi64(_mm256_castsi256_si128(x))));
  __m128i high = _mm_setzero_si128();
  if constexpr (Sets == 2) high = PackLow(Step(v[1], _mm256_cvtepi32_epi64(_mm256_extracti128_si256(x, 1))));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

template <int Sets>
ZQ_TARGET_AVX2 inline void RunChunk(Lanes256* v, __m256i* rows, int32_t steps) {
  avx2::Transpose8x8(rows);
  if (steps == kLanes) {
    ZQ_UNROLL for (int32_t s = 0; s < kLanes; ++s) rows[s] = StepWords<Sets>(v, rows[s]);
  } else {
    for (int32_t s = 0; s < steps; ++s) rows[s] = StepWords<Sets>(v, rows[s]);
  }
  avx2::Transpose8x8(rows);
}

template <int Sets>
ZQ_TARGET_AVX2 void RunGroup(const BiquadLane* lanes, int32_t count, int32_t n) {
  LaneWords words;
  biquad_lanes::Gather(lanes, count, words);
  Lanes256 v[2] = {LoadLanes(words, 0), LoadLanes(words, 4)};
  __m256i rows[kLanes];
  int32_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
      rows[l] = l < count ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[l].source + i))
                          : _mm256_setzero_si256();
    }
    RunChunk<Sets>(v, rows, kLanes);
    for (int32_t l = 0; l < count; ++l) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[l].destination + i), rows[l]);
  }
  if (i < n) {
    const int32_t m = n - i;
    int32_t block[kLanes][kLanes] = {};
    for (int32_t l = 0; l < count; ++l) std::memcpy(block[l], lanes[l].source + i, sizeof(int32_t) * size_t(m));
    for (int32_t l = 0; l < kLanes; ++l) rows[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block[l]));
    RunChunk<Sets>(v, rows, m);
    for (int32_t l = 0; l < kLanes; ++l) _mm256_storeu_si256(reinterpret_cast<__m256i*>(block[l]), rows[l]);
    for (int32_t l = 0; l < count; ++l) std::memcpy(lanes[l].destination + i, block[l], sizeof(int32_t) * size_t(m));
  }
  StoreState(v[0], words, 0);
  StoreState(v[1], words, 4);
  biquad_lanes::Scatter(words, lanes, count);
}

}  // namespace

ZQ_TARGET_AVX2 void ProcessBiquadsAvx2(const BiquadLane* lanes, int32_t count, int32_t n) {
  biquad_lanes::HonourResetRequests(lanes, count);
  if (n <= 0) return;
  for (int32_t first = 0; first < count; first += kLanes) {
    const int32_t group = count - first < kLanes ? count - first : kLanes;
    if (group > 4) {
      RunGroup<2>(lanes + first, group, n);
    } else {
      RunGroup<1>(lanes + first, group, n);
    }
  }
}

}  // namespace zq
