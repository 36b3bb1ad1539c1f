#pragma once
// Direct-form-I biquad in the 24-bit fixed point of the DSP.
//
//   x ──┬── b0 ──(+)──────────────┬── y       y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2]
//      z^-1─ b1 ──┤               z^-1                - a1 y[n-1] - a2 y[n-2]
//      z^-1─ b2 ──┤   -a1 ──────┤ z^-1
//                 └── -a2 ──────┘
//
// The feed-forward and feedback coefficient groups are each normalised into
// (0.5, 1.0] by a power of two (sb, sa) that the recursion undoes with a shift.
// The output is truncated to 24 bits; the 23 bits below it are carried as the
// "fraction" state and fed back, so the recursion keeps about 47 bits.
#include <cstdint>

#include "effect/biquad_design.h"

namespace zq {

// One biquad's coefficients. Words 0..7 are the DSP block (and its wire format):
//   0 b0 << sb, 1 unused (0), 2 b2 << sb, 3 b1 << sb, 4 -a2 << sa, 5 -a1 << sa (all Q1.23
//   in the upper 24 bits), 6 sb, 7 low half: reset request (int16), high half: sa (int16).
struct BiquadCoeffs {
  int32_t Words[8];
  float ScaleB;  // 2^-sb
  float ScaleA;  // 2^-sa
  BiquadDesign Design;  // the coefficient record last converted
};

constexpr int32_t kBiquadBlockWords = 8;

// Filter state: six words, each stored << 8: x1, x2 (inputs), yh2, yh1 (24-bit output
// parts), yl1, yl2 (23-bit fractions below the output, 0..0x7fffff).
struct Biquad {
  int32_t State[6];
  BiquadCoeffs* Coeffs;
};

// The halves of word 7, in line: every lane of every biquad call reads them.
inline int16_t BiquadResetRequest(const BiquadCoeffs& coeffs) {
  return static_cast<int16_t>(static_cast<uint32_t>(coeffs.Words[7]) & 0xffffu);
}
inline void SetBiquadResetRequest(BiquadCoeffs& coeffs, int16_t request) {
  const uint32_t high = static_cast<uint32_t>(coeffs.Words[7]) & 0xffff0000u;
  coeffs.Words[7] = static_cast<int32_t>(high | static_cast<uint16_t>(request));
}
inline int16_t BiquadFeedbackShift(const BiquadCoeffs& coeffs) {  // sa
  return static_cast<int16_t>(static_cast<uint32_t>(coeffs.Words[7]) >> 16);
}

// Normalises a coefficient reading into the DSP block; word 1 and the reset request
// are not touched.
void ConvertBiquad(const BiquadDesign& coefficients, BiquadCoeffs& coeffs);

// Attaches the coefficients and sets them to pass-through (b0 = 0x7fffff00, the rest 0).
void BindBiquad(Biquad& biquad, BiquadCoeffs& coeffs);

// Zeroes the six state words.
void ResetBiquad(Biquad& biquad);

// Filters n samples from source to destination; in place allowed. Honours (and
// clears) the coefficient block's reset request first.
void ProcessBiquad(Biquad& biquad, const int32_t* source, int32_t* destination, int32_t n);

}  // namespace zq
