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

// The output word of an exact sum: Round24(acc << s) << 8, everything shifted out from 64 on.
inline int32_t RoundedWord(int64_t acc, int32_t s) {
  const int64_t scaled = s >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(acc) << s);
  return static_cast<int32_t>(static_cast<uint32_t>(Round24(scaled)) << 8);
}

}  // namespace zq::fir_staging
