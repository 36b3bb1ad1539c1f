#pragma once
// The five-float biquad record and its design routine.
//
// A record has two readings. With float 0 == 0 it is a design: {0, type, frequency Hz,
// Q, gain dB}. Otherwise it holds coefficients {b0, b1, b2, a1, a2} of
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
#include <cstdint>

namespace zq {

struct BiquadDesign {
  float Values[5];
};

// Filter types of the design reading (float 1, truncated).
enum BiquadType : int32_t {
  kBiquadPeaking = 1,
  kBiquadLowPass = 2,
  kBiquadHighPass = 3,
  kBiquadLowShelf = 4,
  kBiquadHighShelf = 5,
  kBiquadPassThrough = 99,
};

// Turns a design into coefficients in place (bilinear transform with pre-warping,
// K = tan(pi f / fs), computed in double and rounded to float when stored). A record
// that already holds coefficients, or names a type outside 1..5 and 99, is left as it is.
void DesignBiquad(BiquadDesign& record, double sampleRate);

}  // namespace zq
