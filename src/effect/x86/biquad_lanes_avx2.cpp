// Up to eight independent biquads side by side with AVX2: two sets of four 64-bit
// lanes (the second only when more than four lanes run). As the AVX-512 kernel, with
// the 64-bit arithmetic shifts AVX2 lacks built from logical ones on a biased value:
// v >> r = ((v + 2^63) >>> r) - (2^63 >>> r), exact modulo 2^64; the biases are folded
// into constants added where the step adds anyway.
//
// The step's latency is the recursion through yh and yl: yh's multiply, the sums, the
// feedback shift, and the 24 output bits out of the sum, whose saturation is decided
// beside the extraction (the clamp only ever gives yh = -1 or 0).
//
// The lanes' words come into the vectors with one row load per lane and an 8 x 8
// transpose for the coefficients and one for the state, and go back the same way: no
// narrow stores for wide loads to wait on, no scalar gather. Samples left over after
// the 8-sample chunks (all of a short call) are stepped with each lane's sample put
// into the vector from a general register.
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/avx2_sample_bits.h"
#include "effect/x86/biquad_lanes.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using biquad_lanes::kLanes;
constexpr int32_t kSetLanes = 4;

// A set's coefficients, shifts, the constants the step adds, and its state. yl1 and
// yl2 hold twice the fraction (the bits 1..23 of the sum in place), which saves a shift
// in the recursion; the records hold the fraction.
struct Lanes256 {
  __m256i b0, b1, b2, na1, na2;  // 2 x (word >> 8), 25 bits
  __m256i leftB, rightB, leftA, rightA;
  __m256i forwardBias;   // 2^(63 - leftB): (ff + it) << leftB = (ff << leftB) + 2^63
  __m256i feedbackBias;  // likewise 2^(63 - leftA), less the fraction sum's 2^39
  __m256i offset;        // -(2^63 >>> rightB) - (2^63 >>> rightA): both shifts unbiased at once
  __m256i x1, x2, yh1, yh2, yl1, yl2;
};

constexpr int64_t kSignBit = INT64_MIN;

ZQ_TARGET_AVX2 inline __m256i Load8(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZQ_TARGET_AVX2 inline void Store8(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Words 0..5 of a row (a state record holds six).
ZQ_TARGET_AVX2 inline __m256i LoadSix(const int32_t* p) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}
ZQ_TARGET_AVX2 inline void StoreSix(int32_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 4), _mm256_extracti128_si256(v, 1));
}

// Which lanes a set holds. With two sets, set s holds lanes s, s + 2, s + 4 and s + 6:
// eight words in lane order are then the even set's vector as they stand (VPMULDQ reads
// the low half of each 64-bit lane) and the odd set's after one shift, and go back with
// a shift and a blend, where sets of lanes 0..3 and 4..7 would take a widening and a
// narrowing permute per set and step. One set holds lanes 0..3.
//
// Words for a set: lane values in the low halves of its 64-bit lanes; the high halves
// hold other lanes' words, which nothing reads but VPMULDQ's operands and the stores of
// the low halves.
template <int Sets>
ZQ_TARGET_AVX2 inline __m256i Widen(__m256i words, int set) {
  if constexpr (Sets == 2) return set == 0 ? words : _mm256_srli_epi64(words, 32);
  return _mm256_cvtepi32_epi64(_mm256_castsi256_si128(words));
}

// A set's shift counts (0..63) as whole 64-bit lanes.
template <int Sets>
ZQ_TARGET_AVX2 inline __m256i WidenCounts(__m256i words, int set) {
  if constexpr (Sets == 2) return set == 0 ? _mm256_and_si256(words, _mm256_set1_epi64x(0xffffffff)) : _mm256_srli_epi64(words, 32);
  return _mm256_cvtepi32_epi64(_mm256_castsi256_si128(words));
}

// A set's lanes of a mask of eight words (all ones or zero), as whole 64-bit lanes.
template <int Sets>
ZQ_TARGET_AVX2 inline __m256i WidenMask(__m256i words, int set) {
  if constexpr (Sets == 2) {
    return set == 0 ? _mm256_shuffle_epi32(words, _MM_SHUFFLE(2, 2, 0, 0)) : _mm256_shuffle_epi32(words, _MM_SHUFFLE(3, 3, 1, 1));
  }
  return _mm256_cvtepi32_epi64(_mm256_castsi256_si128(words));
}

// The low 32 bits of the 64-bit lanes of each set, as eight words in lane order.
template <int Sets>
ZQ_TARGET_AVX2 inline __m256i Narrow(__m256i set0, __m256i set1) {
  if constexpr (Sets == 2) return _mm256_blend_epi32(set0, _mm256_slli_epi64(set1, 32), 0xaa);
  (void)set1;
  const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_castsi128_si256(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(set0, order)));
}

// The stored words (value << 8) of each set's 24-bit values, in lane order: the odd set
// shifts its values straight into the high halves.
template <int Sets>
ZQ_TARGET_AVX2 inline __m256i Words(__m256i set0, __m256i set1) {
  if constexpr (Sets == 2) return _mm256_blend_epi32(_mm256_slli_epi32(set0, 8), _mm256_slli_epi64(set1, 40), 0xaa);
  return _mm256_slli_epi32(Narrow<Sets>(set0, set1), 8);
}

// shift(v, s): v << left, then >> right, each clamped to 63 (SplitShift, lane by lane,
// in 32 bits: the unsigned minimum takes -INT32_MIN as 2^31, beyond 63).
ZQ_TARGET_AVX2 inline void SplitShifts(__m256i s, __m256i& left, __m256i& right) {
  const __m256i zero = _mm256_setzero_si256(), most = _mm256_set1_epi32(63);
  left = _mm256_and_si256(_mm256_min_epu32(_mm256_sub_epi32(zero, s), most), _mm256_cmpgt_epi32(zero, s));
  right = _mm256_min_epi32(_mm256_max_epi32(s, zero), most);
}

// Rows 0..3 of eight words, transposed: entry w holds word w of the four lanes in its
// low half (a third of the 8 x 8 transpose's shuffles).
ZQ_TARGET_AVX2 inline void Transpose4x8(__m256i* r) {
  const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i words04 = _mm256_unpacklo_epi64(t0, t2), words15 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i words26 = _mm256_unpacklo_epi64(t1, t3), words37 = _mm256_unpackhi_epi64(t1, t3);
  r[0] = words04;
  r[1] = words15;
  r[2] = words26;
  r[3] = words37;
  r[4] = _mm256_permute2x128_si256(words04, words04, 0x01);
  r[5] = _mm256_permute2x128_si256(words15, words15, 0x01);
  r[6] = _mm256_permute2x128_si256(words26, words26, 0x01);
  r[7] = _mm256_permute2x128_si256(words37, words37, 0x01);
}

// Rows of eight words (six: `State`) for the lanes below count (zero beyond),
// transposed, so that entry w holds word w of every lane (of the first four when one
// set runs).
template <int Sets, bool State, typename Row>
ZQ_TARGET_AVX2 inline void LoadColumns(int32_t count, Row row, __m256i (&c)[kLanes]) {
  constexpr int32_t kRows = Sets == 2 ? kLanes : kSetLanes;
  ZQ_UNROLL for (int32_t l = 0; l < kRows; ++l) {
    c[l] = l >= count ? _mm256_setzero_si256() : (State ? LoadSix(row(l)) : Load8(row(l)));
  }
  if constexpr (Sets == 2) {
    avx2::Transpose8x8(c);
  } else {
    Transpose4x8(c);
  }
}

ZQ_TARGET_AVX2 inline __m256i Value(__m256i words) { return _mm256_srai_epi32(words, 8); }

// The lanes' coefficient and state words, straight from their records.
template <int Sets>
ZQ_TARGET_AVX2 __attribute__((always_inline)) inline void GatherLanes(const BiquadLane* lanes, int32_t count,
                                                                      Lanes256 (&v)[2]) {
  __m256i c[kLanes], s[kLanes];
  LoadColumns<Sets, false>(count, [&](int32_t l) -> const int32_t* { return lanes[l].biquad->Coeffs->Words; }, c);
  LoadColumns<Sets, true>(count, [&](int32_t l) -> const int32_t* { return lanes[l].biquad->State; }, s);
  // 2 x (word >> 8): the recursion's doubling folded into the coefficient (25 bits).
  const __m256i b0 = _mm256_slli_epi32(Value(c[0]), 1), b1 = _mm256_slli_epi32(Value(c[3]), 1);
  const __m256i b2 = _mm256_slli_epi32(Value(c[2]), 1), na1 = _mm256_slli_epi32(Value(c[5]), 1);
  const __m256i na2 = _mm256_slli_epi32(Value(c[4]), 1);
  __m256i leftB, rightB, leftA, rightA;
  SplitShifts(c[6], leftB, rightB);
  SplitShifts(_mm256_srai_epi32(c[7], 16), leftA, rightA);  // sa: the high half of word 7
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sign = _mm256_set1_epi64x(kSignBit), fractionBias = _mm256_set1_epi64x(int64_t{1} << 39);
  ZQ_UNROLL for (int set = 0; set < Sets; ++set) {
    Lanes256& w = v[set];
    w.b0 = Widen<Sets>(b0, set);
    w.b1 = Widen<Sets>(b1, set);
    w.b2 = Widen<Sets>(b2, set);
    w.na1 = Widen<Sets>(na1, set);
    w.na2 = Widen<Sets>(na2, set);
    w.leftB = WidenCounts<Sets>(leftB, set);
    w.rightB = WidenCounts<Sets>(rightB, set);
    w.leftA = WidenCounts<Sets>(leftA, set);
    w.rightA = WidenCounts<Sets>(rightA, set);
    w.forwardBias = _mm256_srlv_epi64(sign, w.leftB);
    w.feedbackBias = _mm256_sub_epi64(_mm256_srlv_epi64(sign, w.leftA), fractionBias);
    w.offset = _mm256_sub_epi64(zero, _mm256_add_epi64(_mm256_srlv_epi64(sign, w.rightB), _mm256_srlv_epi64(sign, w.rightA)));
    w.x1 = Widen<Sets>(Value(s[0]), set);
    w.x2 = Widen<Sets>(Value(s[1]), set);
    w.yh2 = Widen<Sets>(Value(s[2]), set);
    w.yh1 = Widen<Sets>(Value(s[3]), set);
    w.yl1 = Widen<Sets>(_mm256_slli_epi32(Value(s[4]), 1), set);
    w.yl2 = Widen<Sets>(_mm256_slli_epi32(Value(s[5]), 1), set);
  }
}

// A state field of every lane as the records hold it: each value's low 32 bits << 8
// (the doubled fractions << 7).
template <int Sets>
ZQ_TARGET_AVX2 inline __m256i Stored(const Lanes256 (&v)[2], __m256i Lanes256::*field) {
  const __m256i values = Narrow<Sets>(v[0].*field, Sets == 2 ? v[1].*field : _mm256_setzero_si256());
  const bool fraction = field == &Lanes256::yl1 || field == &Lanes256::yl2;
  return fraction ? _mm256_slli_epi32(values, 7) : _mm256_slli_epi32(values, 8);
}

// The state words back into the records.
template <int Sets>
ZQ_TARGET_AVX2 inline void ScatterState(const Lanes256 (&v)[2], const BiquadLane* lanes, int32_t count) {
  if constexpr (Sets == 2) {
    __m256i s[kLanes] = {Stored<Sets>(v, &Lanes256::x1),  Stored<Sets>(v, &Lanes256::x2),
                         Stored<Sets>(v, &Lanes256::yh2), Stored<Sets>(v, &Lanes256::yh1),
                         Stored<Sets>(v, &Lanes256::yl1), Stored<Sets>(v, &Lanes256::yl2),
                         _mm256_setzero_si256(),          _mm256_setzero_si256()};
    avx2::Transpose8x8(s);
    ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
      if (l < count) StoreSix(lanes[l].biquad->State, s[l]);
    }
  } else {  // four lanes: the six fields' low halves, transposed into four rows of six
    const __m128i x1 = _mm256_castsi256_si128(Stored<Sets>(v, &Lanes256::x1));
    const __m128i x2 = _mm256_castsi256_si128(Stored<Sets>(v, &Lanes256::x2));
    const __m128i yh2 = _mm256_castsi256_si128(Stored<Sets>(v, &Lanes256::yh2));
    const __m128i yh1 = _mm256_castsi256_si128(Stored<Sets>(v, &Lanes256::yh1));
    const __m128i yl1 = _mm256_castsi256_si128(Stored<Sets>(v, &Lanes256::yl1));
    const __m128i yl2 = _mm256_castsi256_si128(Stored<Sets>(v, &Lanes256::yl2));
    const __m128i a[2] = {_mm_unpacklo_epi32(x1, x2), _mm_unpackhi_epi32(x1, x2)};
    const __m128i b[2] = {_mm_unpacklo_epi32(yh2, yh1), _mm_unpackhi_epi32(yh2, yh1)};
    const __m128i d[2] = {_mm_unpacklo_epi32(yl1, yl2), _mm_unpackhi_epi32(yl1, yl2)};
    ZQ_UNROLL for (int32_t l = 0; l < kSetLanes; ++l) {
      if (l >= count) break;
      const int32_t pair = l / 2;
      int32_t* state = lanes[l].biquad->State;
      const __m128i first = l % 2 ? _mm_unpackhi_epi64(a[pair], b[pair]) : _mm_unpacklo_epi64(a[pair], b[pair]);
      const __m128i last = l % 2 ? _mm_unpackhi_epi64(d[pair], d[pair]) : d[pair];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(state), first);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(state + 4), last);
    }
  }
}

// One sample of four lanes: x holds the inputs >> 8 in the low halves. Returns yh in
// the low halves. Q47 throughout, as ProcessBiquad; the terms:
//   forward   (b0 x + b1 x1 + b2 x2) shifted by sb, plus `offset`;
//   fraction  (na1 yl1 + na2 yl2) >> 23, as (2^63 + that sum (doubled by yl)) >>> 24,
//             2^39 too large, which feedbackBias takes back;
//   feedback  na1 yh1 + na2 yh2 + fraction, shifted by sa, plus the forward term.
// yh is bits 24..47 of the sum, unless the sum leaves [-2^55, 2^55): the clamp to
// 2^55 - 1 gives yh = -1, to -2^55 yh = 0, so the compares run beside the extraction.
ZQ_TARGET_AVX2 inline __m256i Step(Lanes256& v, __m256i x) {
  const __m256i accMax = _mm256_set1_epi64x((int64_t{1} << 55) - 1), accMin = _mm256_set1_epi64x(-(int64_t{1} << 55));
  const __m256i ff = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(v.b0, x), _mm256_mul_epi32(v.b1, v.x1)),
                                      _mm256_add_epi64(_mm256_mul_epi32(v.b2, v.x2), v.forwardBias));
  const __m256i forward = _mm256_add_epi64(_mm256_srlv_epi64(_mm256_sllv_epi64(ff, v.leftB), v.rightB), v.offset);
  const __m256i biasedLow = _mm256_add_epi64(_mm256_mul_epi32(v.na2, v.yl2), _mm256_set1_epi64x(kSignBit));
  const __m256i fraction = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v.na1, v.yl1), biasedLow), 24);
  const __m256i older = _mm256_add_epi64(_mm256_mul_epi32(v.na2, v.yh2), v.feedbackBias);
  const __m256i feedback = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(v.na1, v.yh1), fraction), older);
  const __m256i acc = _mm256_add_epi64(_mm256_srlv_epi64(_mm256_sllv_epi64(feedback, v.leftA), v.rightA), forward);
  const __m256i high = _mm256_cmpgt_epi64(acc, accMax), low = _mm256_cmpgt_epi64(accMin, acc);
  const __m256i yh = _mm256_andnot_si256(low, _mm256_srai_epi32(_mm256_or_si256(avx2_bits::SampleWord(acc), high), 8));
  const __m256i yl = _mm256_and_si256(acc, _mm256_set1_epi64x(0xfffffe));
  v.x2 = v.x1;
  v.x1 = x;
  v.yh2 = v.yh1;
  v.yh1 = yh;
  v.yl2 = v.yl1;
  v.yl1 = yl;
  return yh;
}

// One sample of every lane: x holds the eight inputs >> 8 (32-bit words); returns the
// eight output words.
template <int Sets>
ZQ_TARGET_AVX2 inline __m256i StepValues(Lanes256 (&v)[2], __m256i x) {
  const __m256i low = Step(v[0], Widen<Sets>(x, 0));
  const __m256i high = Sets == 2 ? Step(v[1], Widen<Sets>(x, 1)) : _mm256_setzero_si256();
  return Words<Sets>(low, high);
}

// Sample i's words of the lanes below count (zero beyond), put into the vector from
// general registers: the previous kernel has just stored these words, and a wide load
// of narrow stores would wait for them.
ZQ_TARGET_AVX2 inline __m256i WordOfEveryLane(const BiquadLane* lanes, int32_t count, int32_t i) {
  const auto at = [&](int32_t l) -> int32_t { return l < count ? lanes[l].source[i] : 0; };
  return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

template <int Sets>
ZQ_TARGET_AVX2 void RunGroup(const BiquadLane* lanes, int32_t count, int32_t n) {
  Lanes256 v[2];
  GatherLanes<Sets>(lanes, count, v);
  __m256i rows[kLanes];
  int32_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) rows[l] = l < count ? Load8(lanes[l].source + i) : _mm256_setzero_si256();
    avx2::Transpose8x8(rows);
    ZQ_UNROLL for (int32_t s = 0; s < kLanes; ++s) rows[s] = StepValues<Sets>(v, Value(rows[s]));
    avx2::Transpose8x8(rows);
    for (int32_t l = 0; l < count; ++l) Store8(lanes[l].destination + i, rows[l]);
  }
  // Fewer than eight samples left: each step takes its sample of every lane from a
  // general register and leaves the outputs in a small array the lanes read back (a
  // wide store read by narrow loads forwards; a transpose costs more than the step).
  for (; i < n; ++i) {
    alignas(32) int32_t out[kLanes];
    Store8(out, StepValues<Sets>(v, Value(WordOfEveryLane(lanes, count, i))));
    ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
      if (l < count) lanes[l].destination[i] = out[l];
    }
  }
  ScatterState<Sets>(v, lanes, count);
}

// Two stages in one pass: the first stage's sections in lanes 0 .. firstCount - 1, the
// second stage's after them, two samples behind. Each step runs sample t of the first
// stage and sample t - 2 of the second, whose input is formed from the first stage's
// output words of two steps before: the upmix's two groups (3 + 5 sections) take two
// vector steps per sample instead of three, and the last stage's (5 + 2) two instead
// of three. The AVX-512 kernel runs its second stage one sample behind; here the
// routing (two cross-lane permutes, the sum, the blend and the widening) would lie in
// every step's path, since the sets mix lanes of both stages. The first two steps of a
// call advance the first stage only, two more at the end the second only (KeptState).
struct Routing {
  __m256i from, with;  // 32-bit lane indexes into the first stage's outputs
  __m256i withSign;    // 1 (or -1: subtracted) where the lane takes a second input, 0 elsewhere
  __m256i fed;         // all ones in the second stage's lanes
};

// The step's inputs (>> 8): the first stage's sample words, and in the second stage's
// lanes the sum or difference of the first stage's output words, which wraps exactly
// as AddBlocks / SubtractBlocks form it.
ZQ_TARGET_AVX2 inline __m256i Inputs(const Routing& r, __m256i samples, __m256i outputs) {
  const __m256i from = _mm256_permutevar8x32_epi32(outputs, r.from);
  const __m256i with = _mm256_sign_epi32(_mm256_permutevar8x32_epi32(outputs, r.with), r.withSign);
  return Value(_mm256_blendv_epi8(samples, _mm256_add_epi32(from, with), r.fed));
}

// The state of every lane, kept across the partial steps of a call (the first two,
// which the second stage must not take, and the last two, which the first must not):
// those steps run whole, and the lanes that must not have advanced get their state
// back after both, with one blend per field instead of a copy and blends per step.
struct KeptState {
  static constexpr int32_t kFields = 6;
  static constexpr __m256i Lanes256::*kField[kFields] = {&Lanes256::x1,  &Lanes256::x2,  &Lanes256::yh1,
                                                         &Lanes256::yh2, &Lanes256::yl1, &Lanes256::yl2};
  __m256i fields[2][kFields];
};

template <int Sets>
ZQ_TARGET_AVX2 inline KeptState Keep(const Lanes256 (&v)[2]) {
  KeptState kept;
  ZQ_UNROLL for (int set = 0; set < Sets; ++set) {
    ZQ_UNROLL for (int32_t f = 0; f < KeptState::kFields; ++f) kept.fields[set][f] = v[set].*KeptState::kField[f];
  }
  return kept;
}

// The `held` lanes (all ones in their 32-bit words) take their kept state back.
template <int Sets>
ZQ_TARGET_AVX2 inline void Restore(Lanes256 (&v)[2], const KeptState& kept, __m256i held) {
  ZQ_UNROLL for (int set = 0; set < Sets; ++set) {
    const __m256i back = WidenMask<Sets>(held, set);
    ZQ_UNROLL for (int32_t f = 0; f < KeptState::kFields; ++f) {
      __m256i& field = v[set].*KeptState::kField[f];
      field = _mm256_blendv_epi8(field, kept.fields[set][f], back);
    }
  }
}

ZQ_TARGET_AVX2 inline __m256i FirstStage(const Routing& r) { return _mm256_andnot_si256(r.fed, _mm256_set1_epi32(-1)); }

// Sample t of the first stage (read through general registers; `Both`) and sample j of
// the second, its input routed from the first stage's outputs of two steps before (in
// yh2). Without `Both` only the second stage's outputs are stored: the caller gives
// the first stage its state back.
template <int Sets, bool Both>
ZQ_TARGET_AVX2 inline void StepSample(Lanes256 (&v)[2], const Routing& r, const BiquadLane* lanes, int32_t firstCount,
                                      int32_t count, int32_t t, int32_t j) {
  const __m256i samples = Both ? WordOfEveryLane(lanes, firstCount, t) : _mm256_setzero_si256();
  const __m256i x = Inputs(r, samples, Words<Sets>(v[0].yh2, v[1].yh2));
  alignas(32) int32_t out[kLanes];
  Store8(out, StepValues<Sets>(v, x));
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
    if (l < firstCount) {
      if (Both) lanes[l].destination[t] = out[l];
    } else if (l < count) {
      lanes[l].destination[j] = out[l];
    }
  }
}

// Words 2..7 of a row to p[0..5].
ZQ_TARGET_AVX2 inline void StoreSixAfterTwo(int32_t* p, __m256i row) {
  StoreSix(p, _mm256_permutevar8x32_epi32(row, _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 7, 7)));
}

// Eight steps from sample i on: the first stage's samples i .. i + 7, the second's
// i - 2 .. i + 5, routed from the output words of two steps before (`carried`: those of
// the previous chunk's last two steps). In the call's first chunk the first two steps
// advance the first stage only (the second has no samples -2 and -1) and the second
// stage's rows store 6 words.
template <int Sets, bool First>
ZQ_TARGET_AVX2 inline void StagesChunk(Lanes256 (&v)[2], const Routing& r, __m256i (&carried)[2], const BiquadLane* lanes,
                                       int32_t firstCount, int32_t count, int32_t i) {
  __m256i rows[kLanes];
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) rows[l] = l < firstCount ? Load8(lanes[l].source + i) : _mm256_setzero_si256();
  avx2::Transpose8x8(rows);
  const KeptState kept = First ? Keep<Sets>(v) : KeptState{};
  ZQ_UNROLL for (int32_t s = 0; s < kLanes; ++s) {
    rows[s] = StepValues<Sets>(v, Inputs(r, rows[s], s >= 2 ? rows[s - 2] : carried[s]));
    if (First && s == 1) Restore<Sets>(v, kept, r.fed);
  }
  carried[0] = rows[kLanes - 2];
  carried[1] = rows[kLanes - 1];
  avx2::Transpose8x8(rows);
  // The first stage's rows first: a cascade in place overwrites them two samples behind.
  ZQ_UNROLL for (int32_t l = 0; l < kLanes; ++l) {
    if (l < firstCount) {
      Store8(lanes[l].destination + i, rows[l]);
    } else if (l < count) {
      if (First) {
        StoreSixAfterTwo(lanes[l].destination, rows[l]);
      } else {
        Store8(lanes[l].destination + i - 2, rows[l]);
      }
    }
  }
}

// n is at least 8.
template <int Sets>
ZQ_TARGET_AVX2 void RunStages(const BiquadLane* lanes, int32_t firstCount, const Routing& r, int32_t count, int32_t n) {
  Lanes256 v[2];
  GatherLanes<Sets>(lanes, count, v);
  __m256i carried[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};  // read by no advancing lane
  StagesChunk<Sets, true>(v, r, carried, lanes, firstCount, count, 0);
  int32_t t = kLanes;
  for (; t + kLanes <= n; t += kLanes) StagesChunk<Sets, false>(v, r, carried, lanes, firstCount, count, t);
  for (; t < n; ++t) StepSample<Sets, true>(v, r, lanes, firstCount, count, t, t - 2);
  // The second stage's last two samples, from the first stage's last two outputs:
  // in yh2 for the first step, and (the first stage stepping along, its state given
  // back after both) again in yh2 for the second.
  const KeptState kept = Keep<Sets>(v);
  StepSample<Sets, false>(v, r, lanes, firstCount, count, n, n - 2);
  StepSample<Sets, false>(v, r, lanes, firstCount, count, n, n - 1);
  Restore<Sets>(v, kept, FirstStage(r));
  ScatterState<Sets>(v, lanes, count);
}

}  // namespace

ZQ_TARGET_AVX2 void ProcessBiquadsAvx2(const BiquadLane* lanes, int32_t count, int32_t n) {
  biquad_lanes::HonourResetRequests(lanes, count);
  if (n <= 0) return;
  for (int32_t first = 0; first < count; first += kLanes) {
    const int32_t group = count - first < kLanes ? count - first : kLanes;
    if (group > kSetLanes) {
      RunGroup<2>(lanes + first, group, n);
    } else {
      RunGroup<1>(lanes + first, group, n);
    }
  }
}

ZQ_TARGET_AVX2 void ProcessBiquadStagesAvx2(const BiquadLane* first, int32_t firstCount, const FedLane* second,
                                              int32_t secondCount, int32_t n) {
  // Calls under 8 frames: the two groups one after the other (measured no faster at 1
  // frame in one pass, and slower with the two groups' steps in one vector after one
  // gather, or their inputs formed in line).
  if (!biquad_lanes::StagesShareAPass(firstCount, secondCount, n)) {
    ProcessBiquadStagesWith(kAvx2Kernels, first, firstCount, second, secondCount, n);
    return;
  }
  BiquadLane lanes[kLanes];
  const int32_t count = biquad_lanes::JoinStages(first, firstCount, second, secondCount, lanes);
  alignas(32) int32_t from[kLanes] = {}, with[kLanes] = {}, withSign[kLanes] = {};
  alignas(32) int32_t fed[kLanes] = {};
  for (int32_t j = 0; j < secondCount; ++j) {
    const FedLane& lane = second[j];
    const int32_t l = firstCount + j;
    from[l] = lane.from;
    fed[l] = -1;
    if (lane.with >= 0) {
      with[l] = lane.with;
      withSign[l] = lane.subtract ? -1 : 1;
    }
  }
  const Routing r{Load8(from), Load8(with), Load8(withSign), Load8(fed)};
  biquad_lanes::HonourResetRequests(lanes, count);
  if (count > kSetLanes) {
    RunStages<2>(lanes, firstCount, r, count, n);
  } else {
    RunStages<1>(lanes, firstCount, r, count, n);
  }
}

}  // namespace zq
