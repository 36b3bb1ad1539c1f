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

struct Lanes512 {
  __m512i b0, b1, b2, na1, na2, leftB, rightB, leftA, rightA;
  __m512i x1, x2, yh1, yh2, yl1, yl2;
};

// Eight rows of eight words, row l from `row(l)` for the lanes below count, zero
// beyond; transposed, so that entry w holds word w of every lane.
template <typename Row>
ZQ_TARGET_AVX512 inline void LoadColumns(int32_t count, __mmask8 words, Row row, __m256i (&c)[kLanes]) {
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
    c[l] = l < count ? _mm256_maskz_loadu_epi32(words, row(l)) : _mm256_setzero_si256();
  }
  avx2::Transpose8x8(c);
}

// The 24-bit value of a stored word (word >> 8), widened to a 64-bit lane.
ZQ_TARGET_AVX512 inline __m512i Value(__m256i words) { return _mm512_cvtepi32_epi64(_mm256_srai_epi32(words, 8)); }

// shift(v, s): v << left, then >> right, each clamped to 63 (SplitShift, lane by lane).
ZQ_TARGET_AVX512 inline void SplitShifts(__m256i s, __m512i& left, __m512i& right) {
  const __m512i wide = _mm512_cvtepi32_epi64(s), zero = _mm512_setzero_si512(), most = _mm512_set1_epi64(63);
  left = _mm512_min_epi64(_mm512_max_epi64(_mm512_sub_epi64(zero, wide), zero), most);
  right = _mm512_min_epi64(_mm512_max_epi64(wide, zero), most);
}

// The lanes' coefficient and state words, straight from their records into the
// vectors with two transposes: no narrow stores for wide loads to wait on, and no
// scalar code between the vectors to spill them.
ZQ_TARGET_AVX512 inline Lanes512 GatherLanes(const BiquadLane* lanes, int32_t count) {
  __m256i c[kLanes], s[kLanes];
  LoadColumns(count, 0xff, [&](int32_t l) { return lanes[l].biquad->Coeffs->Words; }, c);
  LoadColumns(count, 0x3f, [&](int32_t l) { return lanes[l].biquad->State; }, s);
  Lanes512 v;
  // 2 x (word >> 8): the recursion's doubling folded into the coefficient (25 bits).
  v.b0 = _mm512_slli_epi64(Value(c[0]), 1);
  v.b1 = _mm512_slli_epi64(Value(c[3]), 1);
  v.b2 = _mm512_slli_epi64(Value(c[2]), 1);
  v.na1 = _mm512_slli_epi64(Value(c[5]), 1);
  v.na2 = _mm512_slli_epi64(Value(c[4]), 1);
  SplitShifts(c[6], v.leftB, v.rightB);
  SplitShifts(_mm256_srai_epi32(c[7], 16), v.leftA, v.rightA);  // sa: the high half of word 7
  v.x1 = Value(s[0]);
  v.x2 = Value(s[1]);
  v.yh2 = Value(s[2]);
  v.yh1 = Value(s[3]);
  v.yl1 = Value(s[4]);
  v.yl2 = Value(s[5]);
  return v;
}

// A state word as the record holds it: the 64-bit value's low 32 bits << 8.
ZQ_TARGET_AVX512 inline __m256i Stored(__m512i value) { return _mm256_slli_epi32(_mm512_cvtepi64_epi32(value), 8); }

// The state words back into the records.
ZQ_TARGET_AVX512 inline void ScatterState(const Lanes512& v, const BiquadLane* lanes, int32_t count) {
  __m256i s[kLanes] = {Stored(v.x1), Stored(v.x2), Stored(v.yh2), Stored(v.yh1),
                       Stored(v.yl1), Stored(v.yl2), _mm256_setzero_si256(), _mm256_setzero_si256()};
  avx2::Transpose8x8(s);
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
    if (l < count) _mm256_mask_storeu_epi32(lanes[l].biquad->State, 0x3f, s[l]);
  }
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
  // Fewer than eight samples left (all of a short call): each step takes its sample of
  // every lane from a general register and leaves the outputs in a small array the
  // lanes read back (a wide store read by narrow loads forwards; gathers and scatters
  // cost more than the whole step here).
  for (; i < n; ++i) {
    __m512i x = _mm512_setzero_si512();
    ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
      if (l < count) x = _mm512_mask_set1_epi64(x, static_cast<__mmask8>(1u << l), lanes[l].source[i] >> 8);
    }
    alignas(64) int64_t out[kLanes];
    _mm512_storeu_si512(out, Step(v, x));
    ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
      if (l < count) lanes[l].destination[i] = static_cast<int32_t>(out[l]);
    }
  }
  ScatterState(v, lanes, count);
}

// Two stages in one vector: the first stage's sections in lanes 0 .. firstCount - 1,
// the second stage's after them, one sample behind. Each step runs sample t of the
// first stage and sample t - 1 of the second, whose input is formed from the first
// stage's outputs of the step before (still in yh1): the upmix's two groups (3 + 5
// sections) take one recursion step per sample instead of two. The first step of a
// call advances the first stage only, one more step at the end the second stage only.
struct Routing {
  __m512i from, with;    // lane indexes into the first stage's outputs
  __mmask8 fed, paired, subtracted;
};

// The second stage's inputs (24-bit values) from the first stage's last outputs, as
// AddBlocks / SubtractBlocks form them: the sum or difference wraps to 24 bits.
ZQ_TARGET_AVX512 inline __m512i Routed(const Routing& r, __m512i yh) {
  const __m512i from = _mm512_maskz_permutexvar_epi64(r.fed, r.from, yh);
  __m512i with = _mm512_maskz_permutexvar_epi64(r.paired, r.with, yh);
  with = _mm512_mask_sub_epi64(with, r.subtracted, _mm512_setzero_si512(), with);
  return _mm512_srai_epi64(_mm512_slli_epi64(_mm512_add_epi64(from, with), 40), 40);
}

// A step in which only the `advancing` lanes take their sample; the others keep their state.
ZQ_TARGET_AVX512 inline __m512i StepSome(Lanes512& v, __m512i x, __mmask8 advancing) {
  Lanes512 next = v;
  const __m512i out = Step(next, x);
  v.x1 = _mm512_mask_mov_epi64(v.x1, advancing, next.x1);
  v.x2 = _mm512_mask_mov_epi64(v.x2, advancing, next.x2);
  v.yh1 = _mm512_mask_mov_epi64(v.yh1, advancing, next.yh1);
  v.yh2 = _mm512_mask_mov_epi64(v.yh2, advancing, next.yh2);
  v.yl1 = _mm512_mask_mov_epi64(v.yl1, advancing, next.yl1);
  v.yl2 = _mm512_mask_mov_epi64(v.yl2, advancing, next.yl2);
  return out;
}

// Sample t of the first stage (read through general registers) and t - 1 of the
// second; `advancing` as StepSome.
ZQ_TARGET_AVX512 inline void StepSample(Lanes512& v, const Routing& r, const BiquadLane* lanes, int32_t firstCount,
                                        int32_t count, int32_t t, __mmask8 advancing) {
  __m512i x = Routed(r, v.yh1);
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {  // t is n in the last step: nothing read then
    if (l < firstCount && (advancing & (1u << l))) {
      x = _mm512_mask_set1_epi64(x, static_cast<__mmask8>(1u << l), lanes[l].source[t] >> 8);
    }
  }
  alignas(64) int64_t out[kLanes];
  _mm512_storeu_si512(out, StepSome(v, x, advancing));
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
    if (l < firstCount) {
      if (advancing & (1u << l)) lanes[l].destination[t] = static_cast<int32_t>(out[l]);
    } else if (l < count && (advancing & (1u << l))) {
      lanes[l].destination[t - 1] = static_cast<int32_t>(out[l]);
    }
  }
}

// Eight steps from sample i on: the first stage's samples i .. i + 7, the second's
// i - 1 .. i + 6. In the call's first chunk the first step advances the first stage
// only (the second has no sample -1) and the second stage's row stores 7 words.
template <bool First>
ZQ_TARGET_AVX512 inline void StagesChunk(Lanes512& v, const Routing& r, const BiquadLane* lanes, int32_t firstCount,
                                         int32_t count, int32_t i) {
  const __mmask8 firstLanes = static_cast<__mmask8>((1u << firstCount) - 1);
  __m256i rows[kLanes];
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
    rows[l] = l < firstCount ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[l].source + i))
                             : _mm256_setzero_si256();
  }
  avx2::Transpose8x8(rows);
  ZQ_UNROLL for (int32_t s = 0; s < kLanes; ++s) {
    const __m512i x = _mm512_mask_mov_epi64(_mm512_cvtepi32_epi64(_mm256_srai_epi32(rows[s], 8)), r.fed, Routed(r, v.yh1));
    rows[s] = _mm512_cvtepi64_epi32(First && s == 0 ? StepSome(v, x, firstLanes) : Step(v, x));
  }
  avx2::Transpose8x8(rows);
  // The first stage's rows first: a cascade in place overwrites them one sample behind.
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
    if (l < firstCount) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[l].destination + i), rows[l]);
    } else if (l < count) {
      if (First) {
        _mm256_mask_storeu_epi32(lanes[l].destination, 0x7f, _mm256_alignr_epi32(_mm256_setzero_si256(), rows[l], 1));
      } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[l].destination + i - 1), rows[l]);
      }
    }
  }
}

ZQ_TARGET_AVX512 void RunStages(const BiquadLane* lanes, int32_t firstCount, const Routing& r, int32_t count, int32_t n) {
  Lanes512 v = GatherLanes(lanes, count);
  const __mmask8 firstLanes = static_cast<__mmask8>((1u << firstCount) - 1), all = static_cast<__mmask8>((1u << count) - 1);
  int32_t i = 0;
  if (n >= kLanes) {
    StagesChunk<true>(v, r, lanes, firstCount, count, 0);
    for (i = kLanes; i + kLanes <= n; i += kLanes) StagesChunk<false>(v, r, lanes, firstCount, count, i);
  } else {
    StepSample(v, r, lanes, firstCount, count, 0, firstLanes);
    i = 1;
  }
  for (; i < n; ++i) StepSample(v, r, lanes, firstCount, count, i, all);
  StepSample(v, r, lanes, firstCount, count, n, static_cast<__mmask8>(all & ~firstLanes));  // the second stage's last
  ScatterState(v, lanes, count);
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

namespace zq {

ZQ_TARGET_AVX512 void ProcessBiquadStagesAvx512(const BiquadLane* first, int32_t firstCount, const FedLane* second,
                                                int32_t secondCount, int32_t n) {
  if (!biquad_lanes::StagesShareAPass(firstCount, secondCount, n)) {
    ProcessBiquadStagesWith(kAvx512Kernels, first, firstCount, second, secondCount, n);
    return;
  }
  BiquadLane lanes[kLanes];
  const int32_t count = biquad_lanes::JoinStages(first, firstCount, second, secondCount, lanes);
  alignas(64) int64_t from[kLanes] = {}, with[kLanes] = {};
  Routing r{};
  for (int32_t j = 0; j < secondCount; ++j) {
    const FedLane& lane = second[j];
    const int32_t l = firstCount + j;
    from[l] = lane.from;
    r.fed = static_cast<__mmask8>(r.fed | (1u << l));
    if (lane.with >= 0) {
      with[l] = lane.with;
      r.paired = static_cast<__mmask8>(r.paired | (1u << l));
      if (lane.subtract) r.subtracted = static_cast<__mmask8>(r.subtracted | (1u << l));
    }
  }
  r.from = _mm512_loadu_si512(from);
  r.with = _mm512_loadu_si512(with);
  biquad_lanes::HonourResetRequests(lanes, count);
  if (n <= 0) return;
  RunStages(lanes, firstCount, r, count, n);
}

}  // namespace zq
