#include "effect/peak_meter.h"

#include "effect/sample_helpers.h"

namespace zq {
namespace {

constexpr int64_t kStepGrowth = 0x10013a8;  // 1.0003 in Q24
constexpr int32_t kLargest24 = 0x7fffff;
constexpr int32_t kMostNegative24 = -0x800000;

}  // namespace

void UpdatePeakMeter(const int32_t* samples, int32_t& peak, int32_t& step, int32_t n) {
  int32_t p = peak >> 8;
  int32_t s = step >> 8;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = samples[i] >> 8;
    // |-2^23| does not fit 24 bits; stored << 8 it would read back as a negative peak.
    // It saturates at the largest 24-bit value instead.
    const int32_t magnitude = v < 0 ? (v == kMostNegative24 ? kLargest24 : -v) : v;
    const int32_t decayed = p - s > 0 ? p - s : 0;
    s = Round24(int64_t{s} * kStepGrowth);  // Q0 x Q24 -> Round24 -> Q0
    if (decayed < magnitude) {
      p = magnitude;
      s = kPeakMeterInitialStep;
    } else {
      p = decayed;
    }
  }
  peak = static_cast<int32_t>(static_cast<uint32_t>(p) << 8);
  step = static_cast<int32_t>(static_cast<uint32_t>(s) << 8);
}

}  // namespace zq
