#include "effect/fixed_log_exp.h"

namespace zq {
namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t WrapAdd(int32_t a, int32_t b) { return Wrap(int64_t{a} + b); }

using fixed_log_exp::kExp2One;
using fixed_log_exp::kExp2Poly;
using fixed_log_exp::kLog2Centre;
using fixed_log_exp::kLog2Offset;
using fixed_log_exp::kLog2Poly;
constexpr int32_t kExpShiftBase = 0x01000000;  // E2: 2.0 in Q23, the integer part of 4.0
constexpr int32_t kHalfQ23 = 0x400000;
constexpr int32_t kFractionMaskQ23 = 0x7fffff;

}  // namespace

int32_t Log2Fixed(int32_t a) {
  const int32_t u = Wrap(int64_t{a} * 4 - kLog2Centre);
  int32_t r = kLog2Poly[0];
  for (int k = 1; k <= 5; ++k) r = WrapAdd(MulQ31(r, u), kLog2Poly[k]);
  r = WrapAdd(WrapAdd(MulQ31(r, u), kLog2Poly[6]), u >> 5);
  return WrapAdd(r >> 2, kLog2Offset);
}

uint32_t Exp2Fixed(int32_t a) {
  // n: a rounded to the nearest integer (Q23); f: the rest, within +-0.5, in Q30.
  // Computed in 64 bits so that rounding up from the top of the range cannot wrap.
  const int64_t n = (int64_t{a} + kHalfQ23) & ~int64_t{kFractionMaskQ23};
  const int32_t f = static_cast<int32_t>((a - n) * 128);
  int32_t r = kExp2Poly[0];
  for (int k = 1; k <= 6; ++k) r = WrapAdd(MulQ31(r, f), kExp2Poly[k]);
  const uint32_t m = kExp2One + 2u * static_cast<uint32_t>(MulQ31(r, f));  // 2^f in Q31

  // The DSP shifts by ((E2 - n) >> 23) & 0xff, modulo 32, which wraps for integer parts
  // above 2 and below -29. Those ends saturate instead: at or above 4.0 the caller can
  // only clamp anyway, and below 2^-30 the true result is under one Q29 step.
  const int64_t shift = (kExpShiftBase - n) >> 23;
  if (shift < 0) return 0xffffffffu;
  if (shift >= 32) return 0;
  return m >> shift;
}

}  // namespace zq
