#include "effect/fir.h"

#include <cmath>
#include <cstring>

#include "effect/sample_helpers.h"

namespace zq {

void BindFir(Fir& fir, FirCoeffs& coeffs, int32_t* taps, int32_t length, int32_t* history) {
  fir.Coeffs = &coeffs;
  fir.History = history;
  coeffs.Taps = taps;
  coeffs.Length = length;
  coeffs.Shift = 0;
  if (length <= 0) return;
  taps[0] = 0x7fffff00;  // in the pair-swapped layout: h[1] = 1, a one-sample delay
  std::memset(taps + 1, 0, sizeof(int32_t) * static_cast<size_t>(length - 1));
}

void LoadFirTaps(const float* table, int32_t count, FirCoeffs& coeffs) {
  const int32_t n = count < 0 ? 0 : (count > kMaxFirTableEntries ? kMaxFirTableEntries : count);

  // Non-finite entries are left out of the search: an infinity would never halve below
  // 1.0. FloatToQ23 clamps them when they are stored.
  float largest = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float magnitude = std::fabs(table[i]);
    if (std::isfinite(magnitude) && magnitude > largest) largest = magnitude;
  }
  int32_t shift = 0;
  float scale = 1.0f;
  while (largest > 1.0f) {
    largest *= 0.5f;
    scale *= 0.5f;
    ++shift;
  }
  coeffs.Shift = shift;
  coeffs.Length = n;

  // An odd count leaves the last pair one entry short: the missing entry h[n] reads as 0
  // (word n-1), and its partner h[n-1] would belong in word n, outside the n-word
  // array, so it is not written. ProcessFir never uses h[n-1] of an odd length anyway
  // (it takes the taps in groups of four).
  auto entry = [&](int32_t i) { return i < n ? table[i] : 0.0f; };
  for (int32_t k = 0; 2 * k < n; ++k) {
    coeffs.Taps[2 * k] = FloatToQ23(entry(2 * k + 1) * scale);
    if (2 * k + 1 < n) coeffs.Taps[2 * k + 1] = FloatToQ23(entry(2 * k) * scale);
  }
}

void ResetFir(Fir& fir) {
  const int32_t length = fir.Coeffs->Length;
  if (length > 1) std::memset(fir.History, 0, sizeof(int32_t) * static_cast<size_t>(length - 1));
}

void ProcessFir(Fir& fir, const int32_t* source, int32_t* destination, int32_t n, int32_t* work) {
  const FirCoeffs& coeffs = *fir.Coeffs;
  const int32_t length = coeffs.Length;
  if (length < 4 || n <= 0) return;
  const int32_t keep = length - 1;
  const int32_t s = coeffs.Shift + 1;
  const int32_t used = 4 * (length / 4);

  std::memcpy(work, fir.History, sizeof(int32_t) * static_cast<size_t>(keep));
  for (int32_t i = 0; i < n; ++i) {
    work[keep + i] = static_cast<int32_t>(static_cast<uint32_t>(source[i]) & 0xffffff00u);
    const int32_t* newest = work + keep + i;  // newest[-k] is x[i-k]
    int64_t acc = 0;                          // Q46 (taps scaled by 2^-shift)
    for (int32_t k = 0; k < used; k += 2) {
      // Pair-swapped: word k holds h[k+1], word k+1 holds h[k].
      acc += static_cast<int64_t>(coeffs.Taps[k + 1] >> 8) * (newest[-k] >> 8);
      acc += static_cast<int64_t>(coeffs.Taps[k] >> 8) * (newest[-(k + 1)] >> 8);
    }
    // << (shift + 1): restores the taps' gain and makes Q46 a Q47 value. Beyond 63 the
    // 64-bit result of the shift is 0 (modulo 2^64).
    const int64_t scaled = s >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(acc) << s);
    destination[i] = static_cast<int32_t>(static_cast<uint32_t>(Round24(scaled)) << 8);
  }
  std::memcpy(fir.History, work + n, sizeof(int32_t) * static_cast<size_t>(keep));
}

}  // namespace zq
