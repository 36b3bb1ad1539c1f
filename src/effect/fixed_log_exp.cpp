#include "effect/fixed_log_exp.h"

namespace zq {
namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t WrapAdd(int32_t a, int32_t b) { return Wrap(int64_t{a} + b); }

// Log2 polynomial coefficients (signed 32-bit words), highest order first: T1..T7, and
// T8 = -1.0 in Q23, the offset that moves the centre 2^28 (u = 0) to log2 = -1.
constexpr int32_t kLogPoly[] = {
    static_cast<int32_t>(0xe59b8811u), 0x145d6315, static_cast<int32_t>(0xf445b347u), 0x07ad4f30,
    static_cast<int32_t>(0xfa3af84au), 0x01c553b5, 0};
constexpr int32_t kLogOffset = static_cast<int32_t>(0xff800000u);
constexpr int32_t kLogCentre = 0x40000000;

// Exp2 polynomial of the fraction (Q30), E3..E9, then E10 = 1.0 as 2^31 (unsigned).
constexpr int32_t kExpPoly[] = {0x00a0c3e3, 0x02bdf58b, 0x02bdf58b, 0x09d963d9,
                                0x1c6af913, 0x3d7f7c07, 0x58b90c04};
constexpr uint32_t kExpOne = 0x80000000u;
constexpr int32_t kExpShiftBase = 0x01000000;  // E2: 2.0 in Q23, the integer part of 4.0
constexpr int32_t kHalfQ23 = 0x400000;
constexpr int32_t kFractionMaskQ23 = 0x7fffff;

}  // namespace

int32_t Log2Fixed(int32_t a) {
  const int32_t u = Wrap(int64_t{a} * 4 - kLogCentre);
  int32_t r = kLogPoly[0];
  for (int k = 1; k <= 5; ++k) r = WrapAdd(MulQ31(r, u), kLogPoly[k]);
  r = WrapAdd(WrapAdd(MulQ31(r, u), kLogPoly[6]), u >> 5);
  return WrapAdd(r >> 2, kLogOffset);
}

uint32_t Exp2Fixed(int32_t a) {
  // n: a rounded to the nearest integer (Q23); f: the rest, within +-0.5, in Q30.
  // Computed in 64 bits so that rounding up from the top of the range cannot wrap.
  const int64_t n = (int64_t{a} + kHalfQ23) & ~int64_t{kFractionMaskQ23};
  const int32_t f = static_cast<int32_t>((a - n) * 128);
  int32_t r = kExpPoly[0];
  for (int k = 1; k <= 6; ++k) r = WrapAdd(MulQ31(r, f), kExpPoly[k]);
  const uint32_t m = kExpOne + 2u * static_cast<uint32_t>(MulQ31(r, f));  // 2^f in Q31

  // The DSP shifts by ((E2 - n) >> 23) & 0xff, modulo 32, which wraps for integer parts
  // above 2 and below -29. Those ends saturate instead: at or above 4.0 the caller can
  // only clamp anyway, and below 2^-30 the true result is under one Q29 step.
  const int64_t shift = (kExpShiftBase - n) >> 23;
  if (shift < 0) return 0xffffffffu;
  if (shift >= 32) return 0;
  return m >> shift;
}

}  // namespace zq
