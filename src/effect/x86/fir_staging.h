#pragma once
// The scalar parts the vector FIR kernels share: the work area holds the 24-bit
// values (x >> 8) of the history and the block, the taps are read in natural order,
// and outputs the vectors do not cover are computed one by one. Plain inline code
// (no target attribute), the same words as ProcessFir.
#include <cstdint>
#include <cstring>

#include "effect/fir.h"
#include "effect/sample_helpers.h"

namespace zq::fir_staging {

// Sets the fast kernels leave to ProcessFir: longer than a tap table, or a negative
// shift (LoadFirTaps never makes one).
inline bool Handles(const FirCoeffs& coeffs) { return coeffs.Length <= kMaxFirTableEntries && coeffs.Shift >= 0; }

// h[k] = the k-th tap in natural order (the DSP layout swaps each pair), >> 8.
inline void NaturalTaps(const FirCoeffs& coeffs, int32_t used, int64_t* h) {
  for (int32_t k = 0; k < used; ++k) h[k] = coeffs.Taps[k ^ 1] >> 8;
}

// The output word of an exact sum: Round24(acc << s) << 8, everything shifted out from 64 on.
inline int32_t RoundedWord(int64_t acc, int32_t s) {
  const int64_t scaled = s >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(acc) << s);
  return static_cast<int32_t>(static_cast<uint32_t>(Round24(scaled)) << 8);
}

// One output from the staged values: x points at work + keep.
inline int32_t Output(const int32_t* x, const int64_t* h, int32_t used, int32_t i, int32_t s) {
  int64_t acc = 0;
  for (int32_t k = 0; k < used; ++k) acc += h[k] * x[i - k];
  return RoundedWord(acc, s);
}

// The history becomes the last keep inputs: words carried from the old history as they
// were, the block's samples with their low 8 bits cleared (as ProcessFir stores them).
inline void KeepHistory(Fir& fir, const int32_t* work, int32_t n, int32_t keep) {
  const int32_t carried = keep > n ? keep - n : 0;
  if (carried > 0) std::memmove(fir.History, fir.History + n, sizeof(int32_t) * static_cast<size_t>(carried));
  for (int32_t j = carried; j < keep; ++j) {
    fir.History[j] = static_cast<int32_t>(static_cast<uint32_t>(work[n + j]) << 8);
  }
}

}  // namespace zq::fir_staging
