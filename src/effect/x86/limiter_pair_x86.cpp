// The two-channel limiter with its four recursions in one vector: the envelope
// smoothers of both channels and the gain smoothers of both channels, each in the low
// 32 bits of one 64-bit lane of a 256-bit vector, so that one VPMULDQ forms all four
// M(y - target, c) products, the choice between A and R is a blend rather than a
// branch, and a sample of the pair costs one pass through the smoother's latency. The
// envelopes of chunk k run beside the gains of chunk k - 1 (whose targets the vector
// kernel has computed in between), as in ProcessLimiterPairStaged; a chunk's input is
// read before any gain touches it. The gains are applied to the samples after each
// chunk's loop, eight at a time. The words are ProcessLimiter's exactly.
#include "effect/limiter_pair.h"
#include "effect/limiter_steps.h"
#include "effect/x86/avx2_helpers.h"
#include "effect/x86/x86_kernels.h"

namespace zq {
namespace {

using namespace limiter_steps;

// Chunks of 32 samples: the envelopes of one chunk run beside the gains of the one
// before, and the shorter the chunk, the sooner in a call the two overlap; below 32 the
// wait for each chunk's targets costs more than the overlap saves (measured: 480-frame
// calls about 10 % faster than with chunks of 128, 64- and 128-frame calls 20-30 %).
constexpr int32_t kChunk = 32;

// Lane order: envelope of the first channel, of the second, gain of the first, of the
// second. Lanes 0 and 1 take a sample's magnitude as their target, lanes 2 and 3 the
// gain target.
constexpr int kEnvelopeLanes = 0x0f;  // the 32-bit words of lanes 0 and 1 (blend mask)
constexpr int kGainLanes = 0xf0;

struct Smoother {
  __m256i a, r, left;  // per lane: A and R (Q29 << nc) and sh1
};

// One step of all four smoothers: y = (M(y - target, c) << sh1) + target, c = A while y
// is at or below the target, R above it (limiter_steps::Smooth), in the low word of
// every 64-bit lane; the high words carry nothing.
ZQ_TARGET_AVX2 inline __m256i Smooth4(const Smoother& s, __m256i y, __m256i target) {
  const __m256i c = _mm256_blendv_epi8(s.a, s.r, _mm256_cmpgt_epi32(y, target));
  const __m256i product = _mm256_add_epi64(_mm256_mul_epi32(_mm256_sub_epi32(y, target), c),
                                           _mm256_set1_epi64x(int64_t{1} << 30));
  return _mm256_add_epi32(_mm256_sllv_epi32(_mm256_srli_epi64(product, 31), s.left), target);
}

// |x| with |INT32_MIN| saturated (limiter_steps::Magnitude): the unsigned minimum keeps
// every other magnitude, and leaves the gain targets (0 .. kMaxTargetGain) as they are.
ZQ_TARGET_AVX2 inline __m256i Magnitudes(__m256i x) {
  return _mm256_min_epu32(_mm256_abs_epi32(x), _mm256_set1_epi32(INT32_MAX));
}

// A chunk's envelopes and targets lie in one row per kind, the second channel's right
// after the first's, so that one call of the target kernel takes both channels when
// they share their parameters (as the chain's two limiters do): its vectors then run
// side by side, where two calls would wait on each other in a short block.
struct Pair {
  int32_t* buffer[2];
  const LimiterParams* params[2];
  int32_t* envelope[2];      // this chunk's rows in `envelopes`
  const int32_t* target[2];  // the previous chunk's rows in `targets`
  alignas(64) int32_t envelopes[2 * kChunk];
  alignas(64) int32_t targets[2 * kChunk];
  alignas(32) int32_t gains[2][kChunk];
};

// Lanes' words from general registers: the sample words were stored by the previous
// kernel and the targets by the vector kernel just before, where a wide load would wait.
ZQ_TARGET_AVX2 inline __m256i Targets4(int32_t x, int32_t y, int32_t gainTarget0, int32_t gainTarget1) {
  return _mm256_setr_epi32(x, 0, y, 0, gainTarget0, 0, gainTarget1, 0);
}

// Sample i's envelopes and / or gains out of the state, for the target kernel and the
// gain pass.
ZQ_TARGET_AVX2 inline void Keep(Pair& p, __m256i state, int32_t i, bool envelopes, bool gains) {
  if (envelopes) {
    p.envelope[0][i] = _mm256_cvtsi256_si32(state);
    p.envelope[1][i] = _mm256_extract_epi32(state, 2);
  }
  if (gains) {
    p.gains[0][i] = _mm256_extract_epi32(state, 4);
    p.gains[1][i] = _mm256_extract_epi32(state, 6);
  }
}

// x[i] = Apply(gains[i], x[i]) = M(gain, x) << 2, eight words at a time.
ZQ_TARGET_AVX2 void ApplyGains(const int32_t* gains, int32_t* x, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gains + i));
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + i), _mm256_slli_epi32(avx2::MulQ31(g, words), 2));
  }
  for (; i < n; ++i) x[i] = Apply(gains[i], x[i]);
}

}  // namespace

ZQ_TARGET_AVX2 void ProcessLimiterPairVector(const LimiterLane& first, const LimiterLane& second, int32_t n,
                                             LimiterTargetsFn targets) {
  Pair p;
  Limiter* limiters[2] = {first.limiter, second.limiter};
  int32_t a[2], r[2], left[2];
  for (int c = 0; c < 2; ++c) {
    const int32_t* w = limiters[c]->Params->Words;
    p.params[c] = limiters[c]->Params;
    a[c] = w[kA];
    r[c] = w[kR];
    left[c] = w[kSh1] & 31;  // shifts read from a received block are kept in the word's range
  }
  p.buffer[0] = first.buffer;
  p.buffer[1] = second.buffer;
  const Smoother s{_mm256_setr_epi32(a[0], 0, a[1], 0, a[0], 0, a[1], 0),
                   _mm256_setr_epi32(r[0], 0, r[1], 0, r[0], 0, r[1], 0),
                   _mm256_setr_epi32(left[0], 0, left[1], 0, left[0], 0, left[1], 0)};
  __m256i state = _mm256_setr_epi32(limiters[0]->Envelope[0], 0, limiters[1]->Envelope[0], 0, limiters[0]->Gain[0], 0,
                                    limiters[1]->Gain[0], 0);

  int32_t pending = 0;  // samples of the previous chunk whose gains are still to run
  int32_t* previous[2] = {p.buffer[0], p.buffer[1]};
  for (int32_t done = 0;; done += kChunk) {
    const int32_t m = done >= n ? 0 : (n - done < kChunk ? n - done : kChunk);  // 0: the last gains only
    const int32_t* x = p.buffer[0] + (m > 0 ? done : 0);
    const int32_t* y = p.buffer[1] + (m > 0 ? done : 0);
    p.envelope[0] = p.envelopes;
    p.envelope[1] = p.envelopes + m;
    const int32_t both = m < pending ? m : pending;
    int32_t i = 0;
    for (; i < both; ++i) {
      state = Smooth4(s, state, Magnitudes(Targets4(x[i], y[i], p.target[0][i], p.target[1][i])));
      Keep(p, state, i, true, true);
    }
    for (int32_t j = i; j < m; ++j) {  // envelopes only: the gain lanes keep their value
      const __m256i next = Smooth4(s, state, Magnitudes(Targets4(x[j], y[j], 0, 0)));
      state = _mm256_blend_epi32(state, next, kEnvelopeLanes);
      Keep(p, state, j, true, false);
    }
    for (int32_t j = i; j < pending; ++j) {  // gains only
      const __m256i next = Smooth4(s, state, Targets4(0, 0, p.target[0][j], p.target[1][j]));
      state = _mm256_blend_epi32(state, next, kGainLanes);
      Keep(p, state, j, false, true);
    }
    ApplyGains(p.gains[0], previous[0], pending);
    ApplyGains(p.gains[1], previous[1], pending);
    if (m == 0) break;
    if (p.params[0] == p.params[1]) {
      targets(*p.params[0], p.envelopes, p.targets, 2 * m);
    } else {
      targets(*p.params[0], p.envelopes, p.targets, m);
      targets(*p.params[1], p.envelopes + m, p.targets + m, m);
    }
    p.target[0] = p.targets;
    p.target[1] = p.targets + m;
    pending = m;
    previous[0] = p.buffer[0] + done;
    previous[1] = p.buffer[1] + done;
  }
  const int32_t envelope[2] = {_mm256_cvtsi256_si32(state), _mm256_extract_epi32(state, 2)};
  const int32_t gain[2] = {_mm256_extract_epi32(state, 4), _mm256_extract_epi32(state, 6)};
  for (int c = 0; c < 2; ++c) {
    limiters[c]->Envelope[0] = limiters[c]->Envelope[1] = envelope[c];
    limiters[c]->Gain[0] = limiters[c]->Gain[1] = gain[c];
  }
}

}  // namespace zq
