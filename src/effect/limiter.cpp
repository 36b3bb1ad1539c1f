/*
 * Converts limiter settings to normalised fixed-point words and applies the resulting gain sample
 * by sample. SetupLimiter derives the values in floating point and passes them through
 * InitLimiterParams, which also stores the defaults; ProcessLimiter reads only the words. Envelope
 * and gain carry over between blocks in the Limiter.
 */
#include "effect/limiter.h"

#include <cmath>

#include "effect/fixed_log_exp.h"
#include "effect/limiter_steps.h"

namespace zq {
namespace {

using namespace limiter_steps;

void StorePair(LimiterParams& params, int32_t word, int32_t value) {
  params.Words[word] = value;
  params.Words[word + 1] = value;
}

// The shift that normalises v (count of redundant sign bits; 31 for 0 and -1).
int32_t NormShift(int32_t v) {
  // For example, 0x20000000 gives 1: one shift brings its top set bit next to the sign bit.
  int32_t count = 0;
  auto u = static_cast<uint32_t>(v);
  while (count < 31 && ((u >> 31) == ((u >> 30) & 1u))) {
    u <<= 1;
    ++count;
  }
  return count;
}

// truncate(value x 2^bits + 0.5) toward zero. Values beyond the word (a ratio of 0 gives
// an infinite slope, a threshold beyond +-256 dB overflows Q23) saturate; NaN gives 0.
int32_t ToFixed(double value, int bits) {
  // A scaled 2.6 becomes 3.1 and gives 3; a scaled -2.6 becomes -2.1 and gives -2.
  const double t = value * std::ldexp(1.0, bits) + 0.5;
  // NaN fails both range checks below, and casting it to an integer is undefined.
  if (!(t == t)) return 0;
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}

}  // namespace

void SetupLimiter(LimiterParams& params, double attackSeconds, double releaseSeconds, float thresholdDb,
                  float ratio, float makeupDb, double sampleRate) {
  // At 48000 Hz, 0.0005 s is 24 samples, so A = exp(-1/24), about 0.959.
  params.A = static_cast<float>(std::exp(-1.0 / (attackSeconds * sampleRate)));
  params.R = static_cast<float>(std::exp(-1.0 / (releaseSeconds * sampleRate)));
  params.Threshold = thresholdDb;
  params.Makeup = makeupDb;
  const double inverseRatio = 1.0 / static_cast<double>(ratio);
  params.Slope = static_cast<float>(inverseRatio - 1.0);
  // Makes the curve meet at the threshold: ratio 4, threshold -12 and makeup 0 give slope -0.75
  // and offset -9, and -0.75 x -12 - 9 = 0.
  params.Offset = static_cast<float>((1.0 - inverseRatio) * thresholdDb + makeupDb);
  params.K1 = static_cast<float>(20.0 * std::log10(2.0));
  params.K2 = static_cast<float>(std::log2(10.0) * 0.05);
  InitLimiterParams(params, ToFixed(params.A, 29), ToFixed(params.R, 29), ToFixed(params.Threshold, 23),
                    ToFixed(params.Makeup, 23), ToFixed(params.Slope, 23), ToFixed(params.Offset, 23),
                    ToFixed(params.K1, 23), ToFixed(params.K2, 23));
}

void InitLimiterParams(LimiterParams& params, int32_t a, int32_t r, int32_t threshold, int32_t makeup,
                       int32_t slope, int32_t offset, int32_t k1, int32_t k2) {
  // A and R share one shift, so the smaller count wins. The defaults 0x20000000 and 0 count 1 and
  // 31, giving nc 1 and sh1 1. The cap of 2 keeps sh1 from going negative.
  int32_t nc = NormShift(a);
  if (NormShift(r) < nc) nc = NormShift(r);
  if (nc > 2) nc = 2;
  StorePair(params, kA, ShiftLeft(a, nc));
  StorePair(params, kR, ShiftLeft(r, nc));
  params.Words[kSh1] = 2 - nc;
  StorePair(params, kThreshold, threshold);
  StorePair(params, kMakeup, makeup);
  // Slope -0.75 has 8 redundant sign bits in Q23, so sh2 is 0; slope 1.0 has 7, so sh2 is 1.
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
    envelope = Smooth(envelope, Magnitude(x), a, r, left1);
    // The target comes from the envelope that already includes this sample, and the gain is
    // smoothed with the same constants as the envelope.
    gain = Smooth(gain, Target(w, left2, envelope), a, r, left1);
    buffer[i] = Apply(gain, x);
  }
  limiter.Envelope[0] = limiter.Envelope[1] = envelope;
  limiter.Gain[0] = limiter.Gain[1] = gain;
}

}  // namespace zq
