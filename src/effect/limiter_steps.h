#pragma once
// The per-sample steps of the limiter (limiter.h), shared by the reference loop and
// the staged two-channel kernel (limiter_pair.h).
#include <cstdint>

#include "effect/fixed_log_exp.h"
#include "effect/limiter.h"

namespace zq::limiter_steps {

// Word indexes of the DSP block.
enum Word : int32_t {
  kA = 0, kR = 2, kThreshold = 4, kMakeup = 6, kSlope = 8, kOffset = 10, kK1 = 12, kK2 = 14,
  kSh2 = 16, kSh1 = 17,
};

// The largest gain word built from a 24-bit value (GainToFixed(4.0)); being even, it
// also lets a smoother with a coefficient of exactly 1.0 hold its value.
constexpr uint32_t kMaxTargetGain = 0x7fffff00u;

inline int32_t ShiftLeft(int32_t v, int32_t s) { return static_cast<int32_t>(static_cast<uint32_t>(v) << s); }

// |x|; |INT32_MIN| saturates: read as a negative level it would open the limiter fully.
inline int32_t Magnitude(int32_t x) { return x < 0 ? (x == INT32_MIN ? INT32_MAX : -x) : x; }

// The one-pole smoother of envelope and gain: y = (M(y - target, c) << sh1) + target,
// c = A while y is at or below the target, R above it. Q29 coefficient << nc, Q31
// multiply, << (2 - nc): back to the target's scale.
inline int32_t Smooth(int32_t y, int32_t target, int32_t a, int32_t r, int32_t sh1) {
  const int32_t c = y <= target ? a : r;
  const auto difference = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(target));
  return static_cast<int32_t>(static_cast<uint32_t>(ShiftLeft(MulQ31(difference, c), sh1)) +
                              static_cast<uint32_t>(target));
}

// The gain target (Q29) of an envelope: level in dB, static curve, back to linear.
// left2 is sh2 kept in the word's range.
inline int32_t Target(const int32_t* w, int32_t left2, int32_t envelope) {
  // Level in dB (Q23): log2 (Q23) x K1 (Q23 << 4, Q31 multiply) << 4.
  const int32_t level = ShiftLeft(MulQ31(Log2Fixed(envelope), w[kK1]), 4);
  const int32_t gainDb =
      level < w[kThreshold]
          ? w[kMakeup]
          : static_cast<int32_t>(static_cast<uint32_t>(ShiftLeft(MulQ31(level, w[kSlope]), left2)) +
                                 static_cast<uint32_t>(w[kOffset]));
  // dB x K2 (octaves per dB) -> log2 in Q23 -> linear Q29. A target of 4.0 or more does
  // not fit a signed gain word; it is held at the largest gain word of the chain rather
  // than read as a negative gain.
  const uint32_t linear = Exp2Fixed(MulQ31(gainDb, w[kK2]));
  return linear > kMaxTargetGain ? static_cast<int32_t>(kMaxTargetGain) : static_cast<int32_t>(linear);
}

// Q29 gain x word, Q31 multiply, << 2: the word's scale again (low bits kept).
inline int32_t Apply(int32_t gain, int32_t x) { return ShiftLeft(MulQ31(gain, x), 2); }

}  // namespace zq::limiter_steps
