#pragma once
// The AVX2 FIR for calls of 64 outputs and more (fir_polyphase_avx2.cpp).
#include <cstdint>

namespace zq {

// Writes outputs 0 .. done - 1 of a call and returns done: n rounded down to a multiple
// of 32, or 0 for a call or tap set it does not take (fewer than 64 outputs; a used
// tap count that is not a multiple of 8 from 32 to 128). x[-keep .. n - 1] are the
// staged input values (words >> 8), taps the DSP's tap words (each pair swapped),
// shift the output shift (FirCoeffs::Shift + 1). The words are ProcessFir's.
int32_t PolyphaseFirAvx2(const int32_t* x, int32_t keep, const int32_t* taps, int32_t used, int32_t shift, int32_t n,
                         int32_t* destination);

}  // namespace zq
