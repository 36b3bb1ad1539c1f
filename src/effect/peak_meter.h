#pragma once
// Peak level meter of the DSP module: instant attack, release by a step that grows
// by the factor 1.0003 per sample.
#include <cstdint>

namespace zq {

constexpr int32_t kPeakMeterInitialStep = 83;  // 24-bit units

// Updates one meter over n sample words. peak and step are 24-bit values stored << 8
// (the module record keeps them in separate arrays).
void UpdatePeakMeter(const int32_t* samples, int32_t& peak, int32_t& step, int32_t n);

}  // namespace zq
