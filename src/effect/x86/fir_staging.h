#pragma once
// The scalar parts the vector FIR kernels share: which tap sets they take and the
// rounding of an exact sum into an output word. Plain inline code (no target
// attribute), the same words as ProcessFir.
#include <cstdint>

#include "effect/fir.h"
#include "effect/sample_helpers.h"

namespace zq::fir_staging {

// Sets the fast kernels leave to ProcessFir: longer than a tap table, or a negative
// shift (LoadFirTaps never makes one).
inline bool Handles(const FirCoeffs& coeffs) { return coeffs.Length <= kMaxFirTableEntries && coeffs.Shift >= 0; }

// What a vector kernel's call works with: the history's length, the taps that take part
// (ProcessFir's groups of four) and the output shift.
struct CallShape {
  int32_t keep;
  int32_t used;
  int32_t shift;
};

// ProcessFir's own checks, shared by the vector kernels: false when nothing is left to
// do (a set shorter than 4 taps or an empty call, which leave everything untouched, or a
// set handed to ProcessFir, which has then run); otherwise the call's shape.
inline bool Begin(Fir& fir, const int32_t* source, int32_t* destination, int32_t n, int32_t* work, CallShape& shape) {
  const FirCoeffs& coeffs = *fir.Coeffs;
  if (coeffs.Length < 4 || n <= 0) return false;
  if (!Handles(coeffs)) {
    ProcessFir(fir, source, destination, n, work);
    return false;
  }
  shape = {coeffs.Length - 1, 4 * (coeffs.Length / 4), coeffs.Shift + 1};
  return true;
}

// The output word of an exact sum: Round24(acc << s) << 8, everything shifted out from 64 on.
inline int32_t RoundedWord(int64_t acc, int32_t s) {
  const int64_t scaled = s >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(acc) << s);
  return static_cast<int32_t>(static_cast<uint32_t>(Round24(scaled)) << 8);
}

}  // namespace zq::fir_staging
