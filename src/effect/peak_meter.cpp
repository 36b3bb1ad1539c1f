#include "effect/peak_meter.h"

#include <algorithm>

#include "effect/sample_helpers.h"

namespace zq {
namespace {

constexpr int64_t kStepGrowth = 0x10013a8;  // 1.0003 in Q24
constexpr int32_t kLargest24 = 0x7fffff;
constexpr int32_t kMostNegative24 = -0x800000;

// The initial step does not grow: 83 x 1.0003 rounds to 83 again (a step grows only
// from about 1667 on). So once the step is the initial one it stays so, whatever the
// samples: a new peak sets it to the same value.
static_assert(((kPeakMeterInitialStep * kStepGrowth + (int64_t{1} << 23)) >> 24) == kPeakMeterInitialStep);

// Samples per closed-form piece: j x step stays far inside 32 bits.
constexpr int32_t kPiece = 4096;

// |v|; |-2^23| does not fit 24 bits, stored << 8 it would read back as a negative peak.
// It saturates at the largest 24-bit value instead.
inline int32_t Magnitude(int32_t v) { return v < 0 ? (v == kMostNegative24 ? kLargest24 : -v) : v; }

}  // namespace

void UpdatePeakMeter(const int32_t* samples, int32_t& peak, int32_t& step, int32_t n) {
  int32_t p = peak >> 8;
  int32_t s = step >> 8;
  int32_t i = 0;
  // The recursion as the DSP runs it, until the step is the initial one (at once, or
  // after the first new peak).
  for (; i < n && s != kPeakMeterInitialStep; ++i) {
    const int32_t magnitude = Magnitude(samples[i] >> 8);
    const int32_t decayed = p - s > 0 ? p - s : 0;
    s = Round24(int64_t{s} * kStepGrowth);  // Q0 x Q24 -> Round24 -> Q0
    if (decayed < magnitude) {
      p = magnitude;
      s = kPeakMeterInitialStep;
    } else {
      p = decayed;
    }
  }
  // With a fixed step the recursion is p = max(p - s, |v|) per sample (|v| is never
  // negative, so the clamp at 0 changes nothing), and after samples 0 .. c - 1 the peak
  // is max(p - c s, max over j of |v_j| - (c - 1 - j) s): a maximum the compiler runs
  // in vectors, where the recursion would cost a multiply's latency per sample. Four
  // meters run over every block of the DSP module.
  for (; i < n; i += kPiece) {
    const int32_t c = std::min(n - i, kPiece);
    int32_t best = INT32_MIN;
    for (int32_t j = 0; j < c; ++j) best = std::max(best, Magnitude(samples[i + j] >> 8) + j * s);
    p = std::max(p - c * s, best - (c - 1) * s);
  }
  peak = static_cast<int32_t>(static_cast<uint32_t>(p) << 8);
  step = static_cast<int32_t>(static_cast<uint32_t>(s) << 8);
}

}  // namespace zq
