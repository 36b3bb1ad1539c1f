#include "effect/limiter.h"

#include <cmath>

#include "effect/fixed_log_exp.h"

namespace zq {
namespace {

// The largest gain word built from a 24-bit value (GainToFixed(4.0)); being even, it
// also lets a smoother with a coefficient of exactly 1.0 hold its value.
constexpr uint32_t kMaxTargetGain = 0x7fffff00u;

enum Word : int32_t {
  kA = 0, kR = 2, kThreshold = 4, kMakeup = 6, kSlope = 8, kOffset = 10, kK1 = 12, kK2 = 14,
  kSh2 = 16, kSh1 = 17,
};

void StorePair(LimiterParams& params, int32_t word, int32_t value) {
  params.Words[word] = value;
  params.Words[word + 1] = value;
}

// The shift that normalises v (count of redundant sign bits; 31 for 0 and -1).
int32_t NormShift(int32_t v) {
  int32_t count = 0;
  auto u = static_cast<uint32_t>(v);
  while (count < 31 && ((u >> 31) == ((u >> 30) & 1u))) {
    u <<= 1;
    ++count;
  }
  return count;
}

int32_t ShiftLeft(int32_t v, int32_t s) { return static_cast<int32_t>(static_cast<uint32_t>(v) << s); }

// truncate(value x 2^bits + 0.5) toward zero. Values beyond the word (a ratio of 0 gives
// an infinite slope, a threshold beyond +-256 dB overflows Q23) saturate; NaN gives 0.
int32_t ToFixed(double value, int bits) {
  const double t = value * std::ldexp(1.0, bits) + 0.5;
  if (!(t == t)) return 0;
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}

// The one-pole smoother of envelope and gain: y = (M(y - target, c) << sh1) + target,
// c = A while y is at or below the target, R above it. Q29 coefficient << nc, Q31
// multiply, << (2 - nc): back to the target's scale.
int32_t Smooth(int32_t y, int32_t target, int32_t a, int32_t r, int32_t sh1) {
  const int32_t c = y <= target ? a : r;
  const auto difference = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(target));
  return static_cast<int32_t>(static_cast<uint32_t>(ShiftLeft(MulQ31(difference, c), sh1)) +
                              static_cast<uint32_t>(target));
}

}  // namespace

void SetupLimiter(LimiterParams& params, double attackSeconds, double releaseSeconds, float thresholdDb,
                  float ratio, float makeupDb, double sampleRate) {
  params.A = static_cast<float>(std::exp(-1.0 / (attackSeconds * sampleRate)));
  params.R = static_cast<float>(std::exp(-1.0 / (releaseSeconds * sampleRate)));
  params.Threshold = thresholdDb;
  params.Makeup = makeupDb;
  const double inverseRatio = 1.0 / static_cast<double>(ratio);
  params.Slope = static_cast<float>(inverseRatio - 1.0);
  params.Offset = static_cast<float>((1.0 - inverseRatio) * thresholdDb + makeupDb);
  params.K1 = static_cast<float>(20.0 * std::log10(2.0));
  params.K2 = static_cast<float>(std::log2(10.0) * 0.05);
  InitLimiterParams(params, ToFixed(params.A, 29), ToFixed(params.R, 29), ToFixed(params.Threshold, 23),
                    ToFixed(params.Makeup, 23), ToFixed(params.Slope, 23), ToFixed(params.Offset, 23),
                    ToFixed(params.K1, 23), ToFixed(params.K2, 23));
}

void InitLimiterParams(LimiterParams& params, int32_t a, int32_t r, int32_t threshold, int32_t makeup,
                       int32_t slope, int32_t offset, int32_t k1, int32_t k2) {
  int32_t nc = NormShift(a);
  if (NormShift(r) < nc) nc = NormShift(r);
  if (nc > 2) nc = 2;
  StorePair(params, kA, ShiftLeft(a, nc));
  StorePair(params, kR, ShiftLeft(r, nc));
  params.Words[kSh1] = 2 - nc;
  StorePair(params, kThreshold, threshold);
  StorePair(params, kMakeup, makeup);
  const int32_t ns = NormShift(slope) < 8 ? NormShift(slope) : 8;
  StorePair(params, kSlope, ShiftLeft(slope, ns));
  params.Words[kSh2] = 8 - ns;
  StorePair(params, kOffset, offset);
  StorePair(params, kK1, ShiftLeft(k1, 4));
  StorePair(params, kK2, ShiftLeft(k2, 8));
}

void LoadLimiterDefaults(LimiterParams& params) {
  InitLimiterParams(params, 0x20000000, 0, 0x20000000, 0x20000000, 0x800000, 0, 0x302a305, 0x1542a6);
}

void ResetLimiter(Limiter& limiter) {
  for (int i = 0; i < 2; ++i) {
    limiter.Envelope[i] = 0;
    limiter.Gain[i] = 0;
    limiter.Spare[i] = 0;
  }
}

void ProcessLimiter(Limiter& limiter, int32_t* buffer, int32_t n) {
  const int32_t* w = limiter.Params->Words;
  const int32_t a = w[kA], r = w[kR], sh1 = w[kSh1], sh2 = w[kSh2];
  // Shifts read from a received block are kept in the word's range.
  const int32_t left1 = sh1 & 31, left2 = sh2 & 31;
  int32_t envelope = limiter.Envelope[0];
  int32_t gain = limiter.Gain[0];

  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = buffer[i];
    // |INT32_MIN| saturates: read as a negative level it would open the limiter fully.
    const int32_t magnitude = x < 0 ? (x == INT32_MIN ? INT32_MAX : -x) : x;
    envelope = Smooth(envelope, magnitude, a, r, left1);
    // Level in dB (Q23): log2 (Q23) x K1 (Q23 << 4, Q31 multiply) << 4.
    const int32_t level = ShiftLeft(MulQ31(Log2Fixed(envelope), w[kK1]), 4);
    const int32_t gainDb =
        level < w[kThreshold]
            ? w[kMakeup]
            : static_cast<int32_t>(static_cast<uint32_t>(ShiftLeft(MulQ31(level, w[kSlope]), left2)) +
                                   static_cast<uint32_t>(w[kOffset]));
    // dB x K2 (octaves per dB) -> log2 in Q23 -> linear Q29. A target of 4.0 or more
    // does not fit a signed gain word; it is held at the largest gain word of the
    // chain rather than read as a negative gain.
    const uint32_t linear = Exp2Fixed(MulQ31(gainDb, w[kK2]));
    const int32_t target = linear > kMaxTargetGain ? static_cast<int32_t>(kMaxTargetGain) : static_cast<int32_t>(linear);
    gain = Smooth(gain, target, a, r, left1);
    // Q29 gain x word, Q31 multiply, << 2: the word's scale again (low bits kept).
    buffer[i] = ShiftLeft(MulQ31(gain, x), 2);
  }
  limiter.Envelope[0] = limiter.Envelope[1] = envelope;
  limiter.Gain[0] = limiter.Gain[1] = gain;
}

}  // namespace zq
