#pragma once
// Sample and gain words shared by the whole effect.
//
// A sample (or coefficient) is a signed 32-bit word whose upper 24 bits hold a Q1.23
// value: shift right by 8 to compute, left by 8 to store; the low byte is zero.
// A gain word is Q2.29: 0x20000000 is 1.0, the word spans -4.0 .. +4.0.
#include <cstdint>

namespace zq {

constexpr int32_t kUnityGain = 0x20000000;  // 1.0 in Q2.29

// Rounds a 64-bit accumulator with 24 fraction bits above Q1.23 to a 24-bit sample
// value: (acc + 2^23) >> 24, clamped to -2^23 .. 2^23 - 1. The caller stores r << 8.
// In line: the vector kernels' tails and the limiter call it once per word.
inline int32_t Round24(int64_t acc) {
  int64_t r = (acc + (int64_t{1} << 23)) >> 24;
  if (r > (1 << 23) - 1) r = (1 << 23) - 1;
  if (r < -(1 << 23)) r = -(1 << 23);
  return static_cast<int32_t>(r);
}

// x * 8388607 + 0.5 in double, truncated toward zero, clamped to 24 bits, stored << 8.
// The scale is 8388607, so 1.0 gives 0x7FFFFF00.
int32_t FloatToQ23(double x);

// The gain word of a linear gain: FloatToQ23(g * 0.25).
int32_t GainToFixed(double g);

// y[i] = Round24(((x >> 8) * (g >> 8)) << 3) << 8 for n samples; in place allowed.
// Q1.23 x Q2.21 -> Q3.44; << 3 puts the binary point at bit 47 so that Round24's
// shift by 24 lands on Q1.23 again.
void ScaleBlock(const int32_t* x, int32_t* y, int32_t n, int32_t gain);

}  // namespace zq
