#include "effect/biquad.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "effect/sample_helpers.h"

namespace zq {
namespace {

constexpr float kSmallestNormal = 1.17549435e-38f;  // 2^-126
constexpr int32_t kMaxNormShift = 23;

// Power-of-two normalisation of one coefficient group, counted in single precision.
struct GroupScale {
  int32_t Shift;  // up - down: the words hold coefficient x 2^Shift
  float Scale;    // 2^-Shift
};

GroupScale NormaliseGroup(float largest) {
  int32_t up = 0;
  for (float v = largest; !(v > 0.5f) && up < kMaxNormShift; v *= 2.0f) ++up;
  int32_t down = 0;
  for (float v = largest; !(v <= 1.0f) && down < kMaxNormShift; v /= 2.0f) ++down;
  float upPower = 1.0f;
  for (int32_t i = 0; i < up; ++i) upPower *= 2.0f;
  float downPower = 1.0f;
  for (int32_t i = 0; i < down; ++i) downPower *= 2.0f;
  return {up - down, (1.0f / upPower) * downPower};
}

float LargestMagnitude(float a, float b, float c) {
  float m = kSmallestNormal;
  for (float v : {a, b, c}) {
    if (std::fabs(v) > m) m = std::fabs(v);
  }
  return m;
}

// v >> s for s >= 0, v << -s for s < 0, on the 64-bit accumulator. Out-of-range
// counts cannot come from ConvertBiquad (|s| <= 23) but a block received from
// elsewhere may hold any word, so they are clamped to keep the shift defined.
int64_t ShiftBy(int64_t v, int32_t s) {
  if (s >= 0) return v >> (s > 63 ? 63 : s);
  const int32_t left = s < -63 ? 63 : -s;  // compared before negating: -INT32_MIN overflows
  return static_cast<int64_t>(static_cast<uint64_t>(v) << left);
}

int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int32_t SignExtend24(int64_t v) {
  const auto low = static_cast<uint32_t>(v) & 0xffffffu;
  return static_cast<int32_t>(low << 8) >> 8;
}

int32_t Stored(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) << 8); }

void SetFeedbackShift(BiquadCoeffs& coeffs, int32_t sa) {
  const uint32_t low = static_cast<uint32_t>(coeffs.Words[7]) & 0xffffu;
  coeffs.Words[7] = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(sa)) << 16) | low);
}

}  // namespace

void ConvertBiquad(const BiquadDesign& coefficients, BiquadCoeffs& coeffs) {
  coeffs.Design = coefficients;
  const float b0 = coefficients.Values[0], b1 = coefficients.Values[1], b2 = coefficients.Values[2];
  const float a1 = coefficients.Values[3], a2 = coefficients.Values[4];

  const GroupScale forward = NormaliseGroup(LargestMagnitude(b0, b1, b2));
  const GroupScale feedback = NormaliseGroup(LargestMagnitude(a1, a2, 0.0f));
  coeffs.ScaleB = forward.Scale;
  coeffs.ScaleA = feedback.Scale;

  // Single-precision products, then FloatToQ23.
  const float inverseB = 1.0f / forward.Scale;
  const float inverseA = 1.0f / feedback.Scale;
  coeffs.Words[0] = FloatToQ23(inverseB * b0);
  coeffs.Words[3] = FloatToQ23(inverseB * b1);
  coeffs.Words[2] = FloatToQ23(inverseB * b2);
  coeffs.Words[5] = FloatToQ23(-inverseA * a1);
  coeffs.Words[4] = FloatToQ23(-inverseA * a2);
  coeffs.Words[6] = forward.Shift;
  SetFeedbackShift(coeffs, feedback.Shift);
}

void BindBiquad(Biquad& biquad, BiquadCoeffs& coeffs) {
  biquad.Coeffs = &coeffs;
  coeffs.Words[0] = 0x7fffff00;
  for (int32_t w : {2, 3, 4, 5, 6}) coeffs.Words[w] = 0;
  SetFeedbackShift(coeffs, 0);
}

void ResetBiquad(Biquad& biquad) { std::memset(biquad.State, 0, sizeof biquad.State); }

void ProcessBiquad(Biquad& biquad, const int32_t* source, int32_t* destination, int32_t n) {
  BiquadCoeffs& coeffs = *biquad.Coeffs;
  if (BiquadResetRequest(coeffs) != 0) {
    SetBiquadResetRequest(coeffs, 0);
    ResetBiquad(biquad);
  }
  if (n <= 0) return;

  // Coefficients: Q1.23 (scaled by 2^sb, 2^sa).
  const int64_t b0 = coeffs.Words[0] >> 8, b1 = coeffs.Words[3] >> 8, b2 = coeffs.Words[2] >> 8;
  const int64_t na1 = coeffs.Words[5] >> 8, na2 = coeffs.Words[4] >> 8;
  const int32_t sb = coeffs.Words[6];
  const int32_t sa = BiquadFeedbackShift(coeffs);

  int64_t x1 = biquad.State[0] >> 8, x2 = biquad.State[1] >> 8;
  int64_t yh2 = biquad.State[2] >> 8, yh1 = biquad.State[3] >> 8;
  int64_t yl1 = biquad.State[4] >> 8, yl2 = biquad.State[5] >> 8;

  constexpr int64_t kAccMax = (int64_t{1} << 55) - 1;
  constexpr int64_t kAccMin = -(int64_t{1} << 55);
  for (int32_t i = 0; i < n; ++i) {
    const int64_t x = source[i] >> 8;  // read before the output is written: in place is exact
    // Q1.23 x Q1.23 = Q46, doubled: Q47.
    const int64_t ff = 2 * (b0 * x + b1 * x1 + b2 * x2);
    // The fractions are Q46 (the 23 bits below the output's last bit): Q1.23 x Q46 x 2
    // = Q70, >> 23 back to Q47.
    const int64_t fb = ((2 * (na1 * yl1 + na2 * yl2)) >> 23) + 2 * (na1 * yh1 + na2 * yh2);
    const int64_t acc = WrapAdd(ShiftBy(ff, sb), ShiftBy(fb, sa));  // Q47
    const int64_t sat = acc > kAccMax ? kAccMax : (acc < kAccMin ? kAccMin : acc);
    // The DSP takes bits 24..47 of the 56-bit accumulator as the output: truncated,
    // not rounded, and wrapping above 24 bits.
    const int32_t yh = SignExtend24(sat >> 24);
    const int32_t yl = static_cast<int32_t>((acc >> 1) & 0x7fffff);
    destination[i] = Stored(yh);
    x2 = x1;
    x1 = x;
    yh2 = yh1;
    yh1 = yh;
    yl2 = yl1;
    yl1 = yl;
  }

  biquad.State[0] = Stored(static_cast<int32_t>(x1));
  biquad.State[1] = Stored(static_cast<int32_t>(x2));
  biquad.State[2] = Stored(static_cast<int32_t>(yh2));
  biquad.State[3] = Stored(static_cast<int32_t>(yh1));
  biquad.State[4] = Stored(static_cast<int32_t>(yl1));
  biquad.State[5] = Stored(static_cast<int32_t>(yl2));
}

}  // namespace zq
