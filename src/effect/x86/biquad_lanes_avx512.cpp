// Up to eight independent biquads side by side with AVX-512, one per 64-bit lane.
// Eight samples of every lane are loaded and transposed, so that each step of the
// recursion takes sample i of all lanes at once; the outputs are transposed back.
// The recursion is ProcessBiquad's, word for word: 24 x 25-bit products (VPMULDQ),
// exact 64-bit sums, per-lane shifts, the 56-bit clamp and bits 24..47 as the output.
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/biquad_lanes.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using biquad_lanes::kLanes;
using biquad_lanes::LaneWords;

struct Lanes512 {
  __m512i b0, b1, b2, na1, na2, leftB, rightB, leftA, rightA;
  __m512i x1, x2, yh1, yh2, yl1, yl2;
};

ZQ_TARGET_AVX512 inline void Store(int64_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

// The lanes' words straight into the vectors: filling LaneWords and loading it would
// make every wide load wait for the narrow stores before it.
ZQ_TARGET_AVX512 inline Lanes512 GatherLanes(const BiquadLane* lanes, int32_t count) {
  // All scalar reads first: LaneValues calls out of line, which would spill the vectors.
  int64_t v[kLanes][biquad_lanes::kLaneValues];
  for (int32_t l = 0; l < count; ++l) biquad_lanes::LaneValues(*lanes[l].biquad, v[l]);
  __m512i f[biquad_lanes::kLaneValues];
  ZQ_UNROLL for (int32_t k = 0; k < biquad_lanes::kLaneValues; ++k) f[k] = _mm512_setzero_si512();
  for (int32_t l = 0; l < count; ++l) {
    const __mmask8 lane = static_cast<__mmask8>(1u << l);
    ZQ_UNROLL for (int32_t k = 0; k < biquad_lanes::kLaneValues; ++k) {
      f[k] = _mm512_mask_set1_epi64(f[k], lane, v[l][k]);
    }
  }
  return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14]};
}

ZQ_TARGET_AVX512 inline void StoreState(const Lanes512& v, LaneWords& w) {
  Store(w.x1, v.x1);
  Store(w.x2, v.x2);
  Store(w.yh1, v.yh1);
  Store(w.yh2, v.yh2);
  Store(w.yl1, v.yl1);
  Store(w.yl2, v.yl2);
}

// One sample of every lane: x is the input >> 8; returns the output word yh << 8.
ZQ_TARGET_AVX512 inline __m512i Step(Lanes512& v, __m512i x) {
  const __m512i accMax = _mm512_set1_epi64((int64_t{1} << 55) - 1), accMin = _mm512_set1_epi64(-(int64_t{1} << 55));
  const __m512i ff = _mm512_add_epi64(_mm512_add_epi64(_mm512_mul_epi32(v.b0, x), _mm512_mul_epi32(v.b1, v.x1)),
                                      _mm512_mul_epi32(v.b2, v.x2));
  const __m512i fl = _mm512_srai_epi64(_mm512_add_epi64(_mm512_mul_epi32(v.na1, v.yl1), _mm512_mul_epi32(v.na2, v.yl2)), 23);
  const __m512i fh = _mm512_add_epi64(_mm512_mul_epi32(v.na1, v.yh1), _mm512_mul_epi32(v.na2, v.yh2));
  const __m512i forward = _mm512_srav_epi64(_mm512_sllv_epi64(ff, v.leftB), v.rightB);
  const __m512i feedback = _mm512_srav_epi64(_mm512_sllv_epi64(_mm512_add_epi64(fl, fh), v.leftA), v.rightA);
  const __m512i acc = _mm512_add_epi64(forward, feedback);
  const __m512i sat = _mm512_min_epi64(_mm512_max_epi64(acc, accMin), accMax);
  const __m512i yh = _mm512_srai_epi64(_mm512_slli_epi64(sat, 16), 40);  // bits 24..47, signed
  const __m512i yl = _mm512_and_si512(_mm512_srli_epi64(acc, 1), _mm512_set1_epi64(0x7fffff));
  v.x2 = v.x1;
  v.x1 = x;
  v.yh2 = v.yh1;
  v.yh1 = yh;
  v.yl2 = v.yl1;
  v.yl1 = yl;
  return _mm512_slli_epi64(yh, 8);
}

ZQ_TARGET_AVX512 inline __m256i StepWords(Lanes512& v, __m256i words) {
  return _mm512_cvtepi64_epi32(Step(v, _mm512_cvtepi32_epi64(_mm256_srai_epi32(words, 8))));
}

// rows[l]: eight input words of lane l; on return its eight output words.
ZQ_TARGET_AVX512 inline void RunChunk(Lanes512& v, __m256i* rows) {
  avx2::Transpose8x8(rows);
  ZQ_UNROLL for (int32_t s = 0; s < kLanes; ++s) rows[s] = StepWords(v, rows[s]);
  avx2::Transpose8x8(rows);
}

ZQ_TARGET_AVX512 void RunGroup(const BiquadLane* lanes, int32_t count, int32_t n) {
  Lanes512 v = GatherLanes(lanes, count);
  __m256i rows[kLanes];
  int32_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
      rows[l] = l < count ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[l].source + i))
                          : _mm256_setzero_si256();
    }
    RunChunk(v, rows);
    for (int32_t l = 0; l < count; ++l) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[l].destination + i), rows[l]);
  }
  if (i < n) {
    // Fewer than eight samples left (all of a short call): each step gathers its sample
    // of every lane and scatters the outputs, which costs less than the two transposes.
    __m512i source = _mm512_setzero_si512(), destination = _mm512_setzero_si512();
    for (int32_t l = 0; l < count; ++l) {
      const __mmask8 lane = static_cast<__mmask8>(1u << l);
      source = _mm512_mask_set1_epi64(source, lane, reinterpret_cast<int64_t>(lanes[l].source + i));
      destination = _mm512_mask_set1_epi64(destination, lane, reinterpret_cast<int64_t>(lanes[l].destination + i));
    }
    const __mmask8 used = static_cast<__mmask8>((1u << count) - 1);
    const __m512i four = _mm512_set1_epi64(4);
    for (; i < n; ++i) {
      const __m256i words = _mm512_mask_i64gather_epi32(_mm256_setzero_si256(), used, source, nullptr, 1);
      _mm512_mask_i64scatter_epi32(nullptr, used, destination, StepWords(v, words), 1);
      source = _mm512_add_epi64(source, four);
      destination = _mm512_add_epi64(destination, four);
    }
  }
  LaneWords words;
  StoreState(v, words);
  biquad_lanes::Scatter(words, lanes, count);
}

}  // namespace

ZQ_TARGET_AVX512 void ProcessBiquadsAvx512(const BiquadLane* lanes, int32_t count, int32_t n) {
  biquad_lanes::HonourResetRequests(lanes, count);
  if (n <= 0) return;
  for (int32_t first = 0; first < count; first += kLanes) {
    RunGroup(lanes + first, count - first < kLanes ? count - first : kLanes, n);
  }
}

}  // namespace zq
