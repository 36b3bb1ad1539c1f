#include "effect/sample_helpers.h"

#include "effect/block_words.h"

namespace zq {

int32_t FloatToQ23(double x) {
  const double t = x * 8388607.0 + 0.5;
  // Clamp before the conversion: a double beyond the int range (or NaN) must not
  // reach the integer conversion.
  int32_t v;
  if (!(t > -8388608.0)) {
    v = t == t ? -8388608 : 0;
  } else if (t > 8388607.0) {
    v = 8388607;
  } else {
    v = static_cast<int32_t>(t);  // truncation toward zero
  }
  return static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
}

int32_t GainToFixed(double g) { return FloatToQ23(g * 0.25); }

void ScaleBlock(const int32_t* x, int32_t* y, int32_t n, int32_t gain) { block_words::ScaleWords(x, y, n, gain); }

}  // namespace zq
