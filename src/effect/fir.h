#pragma once
// FIR filter in the 24-bit fixed point of the DSP.
//
// Taps are Q1.23 words in the DSP's pair-swapped order (word 2k = h[2k+1], word 2k+1 =
// h[2k]), scaled by 2^-shift so that every tap fits below 1.0. The convolution sums
// Q1.23 x Q1.23 = Q46 products in 64 bits without saturation, then shifts left by
// shift + 1 (restoring the gain and turning Q46 into the Q47 that Round24 expects).
// The history lives in the record; each block copies it into the caller's work area
// in front of the new samples and back out afterwards.
#include <cstdint>

namespace zq {

constexpr int32_t kMaxFirTableEntries = 512;

struct FirCoeffs {
  int32_t* Taps;  // DSP layout, Length words
  int32_t Length;
  int32_t Shift;  // number of halvings applied to the taps
  // The float copy of the taps the DSP record carries is dropped here: nothing reads it.
};

struct Fir {
  FirCoeffs* Coeffs;
  int32_t* History;  // Length - 1 words, oldest first
};

// Attaches the coefficient set, tap array (length words) and history; the taps become a
// one-sample delay at unity (word 0 = 0x7fffff00, the rest 0) and the shift 0.
void BindFir(Fir& fir, FirCoeffs& coeffs, int32_t* taps, int32_t length, int32_t* history);

// Loads min(count, 512) float coefficients into the set's tap array (which must hold
// that many words), halving all of them until the largest magnitude is at most 1.0.
void LoadFirTaps(const float* table, int32_t count, FirCoeffs& coeffs);

// Zeroes the Length - 1 history words.
void ResetFir(Fir& fir);

// Filters n samples; in place allowed. work holds at least Length - 1 + n words. Only
// the first 4 x floor(Length / 4) taps take part (the DSP works in groups of four);
// a filter shorter than 4 taps leaves destination and history untouched.
void ProcessFir(Fir& fir, const int32_t* source, int32_t* destination, int32_t n, int32_t* work);

}  // namespace zq
