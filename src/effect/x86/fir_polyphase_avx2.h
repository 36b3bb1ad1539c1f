#pragma once
// The AVX2 FIR for calls of 64 outputs and more (fir_polyphase_avx2.cpp).
#include <cstdint>

namespace zq {

// How many of a call's first outputs the polyphase kernel gives: n rounded down to a
// multiple of 32, or 0 for a call or tap set it does not take (fewer than 64 outputs; a
// used tap count that is not a multiple of 8 from 32 to 128).
int32_t PolyphaseFirOutputs(int32_t used, int32_t n);

// Writes those outputs. x[0 .. n - 1] are the block's staged input values (words >>
// 8), history the FIR's keep history words as they are, taps the DSP's tap words (each
// pair swapped), shift the output shift (FirCoeffs::Shift + 1). The words are
// ProcessFir's.
void PolyphaseFirAvx2(const int32_t* x, const int32_t* history, int32_t keep, const int32_t* taps, int32_t used,
                      int32_t shift, int32_t n, int32_t* destination);

}  // namespace zq
